#!/usr/bin/env python3
"""What a velmora-cli process costs, and how fast render stops: the shared
libraries velmora-cli links (no audio library), the peak memory of
--version and of the default conversion of the 90001-frame benchmark song,
and the time from a SIGINT during a render, in each part of it, to the
summary (the file in hand stopped and removed) and to the end.

  bench/cli_footprint.py [RUNS]     (default 5; medians, and the worst stop)

Builds the bench preset's velmora-cli, velmora-render and velmora-bench
(which writes the song); needs GNU time (Debian package time)."""
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build", "bench")
CLI = os.path.join(BUILD, "cli", "velmora-cli")
AUDIO = re.compile(r"lib(fluidsynth|sndfile|pulse|asound|jack|SDL2|FLAC|vorbis|opus|mpg123|mp3lame)[^ ]*")


def build():
    subprocess.run(["cmake", "--preset", "bench"], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", "--preset", "bench", "--target", "velmora-cli", "velmora-render",
                    "velmora-bench", "-j2"], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)


def peak_mb(args, cwd):
    """Maximum resident set size of one run, in MB (of 10^6 bytes), as GNU
    time reports it: a child of this Python process would count the
    Python's own pages, which the kernel carries over into the child."""
    run = subprocess.run(["/usr/bin/time", "-f", "%M"] + args, cwd=cwd, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, text=True)
    if run.returncode != 0:
        raise SystemExit("failed: " + " ".join(args) + "\n" + run.stderr)
    return int(run.stderr.split()[-1]) * 1024 / 1e6


def wait_until(condition, limit=120.0):
    end = time.monotonic() + limit
    while not condition():
        if time.monotonic() > end:
            raise SystemExit("gave up waiting")
        time.sleep(0.001)


def temporary_size(folder):
    sizes = [os.path.getsize(os.path.join(folder, n)) for n in os.listdir(folder) if n.startswith(".velmora-")]
    return max(sizes, default=-1)


def loading_soundfont(pid):
    """Whether the process has read 10 MB, which only the SoundFont makes it
    do before the first WAV file (FluidR3_GM is 148 MB)."""
    try:
        with open("/proc/%d/io" % pid) as f:
            return int(re.search(r"^rchar: (\d+)", f.read(), re.M).group(1)) > 10_000_000
    except (OSError, AttributeError):
        return False


def stop_latency_ms(args, folder, ready):
    """Milliseconds from the SIGINT, sent once `ready(pid)`, to the summary
    (the file in hand stopped and removed) and to the end of the process."""
    run = subprocess.Popen(args, cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    wait_until(lambda: ready(run.pid))
    sent = time.monotonic()
    run.send_signal(signal.SIGINT)
    summary = run.stdout.readline()
    said = time.monotonic()
    run.wait()
    ended = time.monotonic()
    if run.returncode != 130 or b"1 stopped" not in summary:
        raise SystemExit("render ended with %d, %r" % (run.returncode, summary))
    return (said - sent) * 1000, (ended - sent) * 1000


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    build()
    libraries = subprocess.run(["ldd", CLI], capture_output=True, text=True, check=True).stdout
    audio = sorted(set(AUDIO.findall(libraries)))
    print("velmora-cli links %d shared libraries; audio ones: %s" % (len(libraries.splitlines()), audio or "none"))

    with tempfile.TemporaryDirectory() as folder:
        song = os.path.join(folder, "long.ym")
        subprocess.run([os.path.join(BUILD, "bench", "velmora-bench"), "--write-song", song], check=True)
        version = [peak_mb([CLI, "--version"], folder) for _ in range(runs)]
        convert = [peak_mb([CLI, "convert", "--force", "-j", "1", song], folder) for _ in range(runs)]
        print("peak memory, median of %d: --version %.1f MB, convert long.ym %.1f MB" %
              (runs, statistics.median(version), statistics.median(convert)))

        cases = [
            ("chip render, writing the WAV file", [CLI, "render", "--force", song],
             lambda pid: temporary_size(folder) > 1 << 20),
        ]
        if os.path.exists("/usr/share/sounds/sf2/FluidR3_GM.sf2"):
            cases += [
                ("--midi, loading the SoundFont", [CLI, "render", "--midi", "--force", song],
                 loading_soundfont),
                ("--midi, writing the WAV file", [CLI, "render", "--midi", "--force", song],
                 lambda pid: temporary_size(folder) > 1 << 20),
            ]
        for what, args, ready in cases:
            said, ended = zip(*(stop_latency_ms(args, folder, ready) for _ in range(runs)))
            print("SIGINT during %s: summary after %.0f ms (worst %.0f), end after %.0f ms (worst %.0f)" %
                  (what, statistics.median(said), max(said), statistics.median(ended), max(ended)))
        leftovers = [n for n in os.listdir(folder) if n.startswith(".velmora-")]
        if leftovers:
            raise SystemExit("left behind: %s" % leftovers)


if __name__ == "__main__":
    main()
