#!/usr/bin/env python3
"""velmora-cli render as a process: velmora-cli itself links no audio
library and hands render to its render program (with a clear message when
that is missing); a stop signal at any moment of a render or a batch
removes the WAV file in hand and says so; a second signal leaves nothing
behind either.

  cli_render.py VELMORA_CLI SONG

The signals are sent once the run shows it is where the case wants it: a
temporary WAV file growing, or the SoundFont open (/proc/PID/fd)."""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

CLI, SONG = os.path.abspath(sys.argv[1]), sys.argv[2]
DEADLINE = 120.0
# Shared libraries of sound output and audio files, which velmora-cli must
# not load for info, convert, list or extract.
AUDIO_LIBRARIES = re.compile(r"lib(fluidsynth|sndfile|pulse|asound|jack|SDL2|FLAC|vorbis|opus|mpg123|mp3lame)")
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what)
    else:
        print("ok  ", what)


def wait_for(condition, what):
    end = time.monotonic() + DEADLINE
    while not condition():
        if time.monotonic() > end:
            raise SystemExit("gave up waiting for " + what)
        time.sleep(0.005)


def finish(run, what):
    """The run's output once it ends; a run that goes on is a failure."""
    try:
        return run.communicate(timeout=DEADLINE)
    except subprocess.TimeoutExpired:
        run.kill()
        check(False, "%s: still running after %d s" % (what, DEADLINE))
        return run.communicate()


def write_long_song(path, frames):
    """A YM3! song holding one tone (period 284, full volume) on voice A:
    minutes of sound, so that a render is surely in hand when stopped."""
    registers = [0] * 14
    registers[0], registers[1], registers[7], registers[8] = 284 & 0xFF, 284 >> 8, 0x3E, 15
    with open(path, "wb") as f:
        f.write(b"YM3!")
        for value in registers:
            f.write(bytes([value]) * frames)


def temporary_files(folder):
    return [n for n in os.listdir(folder) if n.startswith(".velmora-")]


def reading_soundfont(pid):
    """Whether FluidSynth is loading a SoundFont: the process has one open and
    has read past its first pages (finding the SoundFont and checking its
    header, before the song is taken in hand, open it too)."""
    try:
        for fd in os.listdir("/proc/%d/fd" % pid):
            if not os.readlink("/proc/%d/fd/%s" % (pid, fd)).endswith((".sf2", ".sf3")):
                continue
            with open("/proc/%d/fdinfo/%s" % (pid, fd)) as info:
                if any(line.startswith("pos:") and int(line.split()[1]) > 65536 for line in info):
                    return True
        return False
    except (OSError, ValueError):
        return False


def no_audio_library_in_velmora_cli():
    ldd = subprocess.run(["ldd", CLI], capture_output=True, text=True)
    found = sorted(set(AUDIO_LIBRARIES.findall(ldd.stdout)))
    check(ldd.returncode == 0 and not found, "velmora-cli links no audio library (found: %s)" % ", ".join(found))


def missing_render_program():
    with tempfile.TemporaryDirectory() as folder:
        alone = os.path.join(folder, "velmora-cli")
        shutil.copy(CLI, alone)
        shutil.copy(SONG, os.path.join(folder, "tune.ym"))
        run = subprocess.run([alone, "render", os.path.join(folder, "tune.ym")], capture_output=True, text=True)
        check(run.returncode == 1 and re.search(r"render needs its program .*velmora-render, which is not there", run.stderr),
              "without its render program: status %d, %r" % (run.returncode, run.stderr))
        check(sorted(os.listdir(folder)) == ["tune.ym", "velmora-cli"], "without its render program: nothing written")


def stop_during_batch(signum, status, reason):
    """Three songs; the signal comes while the second, long one is being
    written. The first stays whole, the second goes, the third never starts."""
    name = signal.Signals(signum).name
    with tempfile.TemporaryDirectory() as folder:
        first, long_song, third = (os.path.join(folder, n) for n in ("a.ym", "b.ym", "c.ym"))
        shutil.copy(SONG, first)
        write_long_song(long_song, 60000)
        shutil.copy(SONG, third)
        run = subprocess.Popen([CLI, "render", first, long_song, third], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               text=True)
        wait_for(lambda: os.path.exists(os.path.join(folder, "a.wav")) and any(
            os.path.getsize(os.path.join(folder, t)) > 65536 for t in temporary_files(folder)), "b.ym's WAV file")
        run.send_signal(signum)
        out, err = finish(run, name + " mid-file")
        check(run.returncode == status, "%s mid-file: status %d, not %d" % (name, run.returncode, status))
        check(out == "rendered 1 of 3 files, 1 stopped (its partial WAV file removed), 1 not started\n",
              "%s mid-file: summary %r" % (name, out))
        check(err == "velmora-cli: stopped by %s\n" % reason, "%s mid-file: %r" % (name, err))
        check(sorted(os.listdir(folder)) == ["a.wav", "a.ym", "b.ym", "c.ym"],
              "%s mid-file: files left %s" % (name, sorted(os.listdir(folder))))


def stop_during_soundfont_load():
    """--midi: the signal comes as the run starts, while the SoundFont loads."""
    with tempfile.TemporaryDirectory() as folder:
        song = os.path.join(folder, "tune.ym")
        shutil.copy(SONG, song)
        run = subprocess.Popen([CLI, "render", "--midi", song], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        wait_for(lambda: reading_soundfont(run.pid) or run.poll() is not None, "the SoundFont opened")
        run.send_signal(signal.SIGINT)
        out, err = finish(run, "SIGINT while loading")
        if "no General MIDI SoundFont" in err:
            print("skipped the SoundFont case: no SoundFont installed (fluid-soundfont-gm)")
            return
        check(run.returncode == 130, "SIGINT while loading: status %d, %r" % (run.returncode, err))
        check(out == "rendered 0 of 1 file, 1 stopped (its partial WAV file removed)\n",
              "SIGINT while loading: summary %r" % out)
        check(os.listdir(folder) == ["tune.ym"], "SIGINT while loading: files left %s" % os.listdir(folder))


def second_signal_at_once():
    """Two signals in a row: the program ends at once or in good order, and
    leaves nothing behind either way."""
    with tempfile.TemporaryDirectory() as folder:
        song = os.path.join(folder, "long.ym")
        write_long_song(song, 60000)
        run = subprocess.Popen([CLI, "render", song], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        wait_for(lambda: temporary_files(folder), "the temporary WAV file")
        run.send_signal(signal.SIGTERM)
        run.send_signal(signal.SIGTERM)
        finish(run, "two SIGTERMs")
        check(run.returncode in (143, -signal.SIGTERM), "two SIGTERMs: status %d" % run.returncode)
        check(os.listdir(folder) == ["long.ym"], "two SIGTERMs: files left %s" % os.listdir(folder))


def main():
    no_audio_library_in_velmora_cli()
    missing_render_program()
    stop_during_batch(signal.SIGINT, 130, "an interrupt")
    stop_during_batch(signal.SIGTERM, 143, "a request to terminate")
    stop_during_soundfont_load()
    second_signal_at_once()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
