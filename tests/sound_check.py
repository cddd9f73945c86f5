#!/usr/bin/env python3
"""The preview heard through a real sound server: PulseAudio with a null
sink, the preview's sound recorded from the sink's monitor (parecord) and
judged against velmora-cli render and render --midi of the same song.

  sound_check.py PLAYER VELMORA_CLI SONG short|full [REPORT]

PLAYER is tests/preview_sound_player, which presses the preview's controls
on a timetable and logs what it did. Judged: no dropout (a run of more than
20 ms of digital silence where the song is not silent) while two busy
processes load the machine; every switch of side or setting lands within
50 ms of the song position it left, after a gap of at most 100 ms; a pause
resumes within 50 ms of where it stopped; the playhead is within 50 ms of
what is heard; closing the preview and quitting while a SoundFont loads
return at once; in the full form the sound server is killed while playing
and the player says so and quits cleanly.

The short form plays a second time where the first run fails, and fails
when both do (see main).

Exits 77 (skipped) with a line saying why where PulseAudio cannot start."""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

LIMIT_MS = 50        # landing, resume and playhead
GAP_LIMIT_MS = 100   # silence at a switch
DROPOUT_MS = 20      # digital silence that counts as a dropout
STEP = 220           # spectrum every 5 ms at 44.1 kHz
HOP = 4 * STEP       # the recording is placed every 20 ms
BLOCK = 40           # spectra (200 ms) compared at a time: a repeated figure does not match elsewhere
WINDOW = BLOCK * STEP
SEARCH = 20          # spectra (100 ms) either way of the expected place
NEARER_WEIGHT = 0.002  # of correlation, per spectrum away from the expected place


def skip(why):
    print("skipped: " + why)
    sys.exit(77)


def start_pulseaudio(folder):
    """A private PulseAudio server with one null sink; its environment."""
    if not shutil.which("pulseaudio") or not shutil.which("parecord") or not shutil.which("pactl"):
        skip("PulseAudio is not installed (Debian packages pulseaudio, pulseaudio-utils)")
    env = dict(os.environ)
    for name in ("run", "home"):
        os.makedirs(os.path.join(folder, name), mode=0o700)
    env.update(XDG_RUNTIME_DIR=os.path.join(folder, "run"), HOME=os.path.join(folder, "home"),
               PULSE_RUNTIME_PATH=os.path.join(folder, "run", "pulse"), QT_QPA_PLATFORM="offscreen")
    env.pop("PULSE_SERVER", None)
    log = open(os.path.join(folder, "pulseaudio.log"), "w")
    server = subprocess.Popen(
        ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
         "--log-target=stderr", "-L", "module-native-protocol-unix",
         "-L", "module-null-sink sink_name=velmora_check rate=44100 channels=2",
         "-L", "module-always-sink"], env=env, stdout=log, stderr=log)
    for _ in range(100):
        if server.poll() is not None:
            break
        if subprocess.run(["pactl", "info"], env=env, capture_output=True).returncode == 0:
            subprocess.run(["pactl", "set-default-sink", "velmora_check"], env=env, capture_output=True)
            return server, env
        time.sleep(0.1)
    server.kill()
    log.close()
    with open(os.path.join(folder, "pulseaudio.log")) as f:
        last = f.read().strip().splitlines()[-1:] or ["no message"]
    skip("PulseAudio cannot start here: " + last[0])


def read_wav(path):
    """Interleaved 16-bit samples of a WAV file whose header may be unfinished."""
    import numpy as np
    data = open(path, "rb").read()
    at = data.find(b"data")
    if at < 0:
        return np.zeros((0, 2))
    samples = np.frombuffer(data[at + 8:len(data) - (len(data) - at - 8) % 4], dtype="<i2")
    return samples.reshape(-1, 2).astype(np.float64)


def mono(stereo):
    return stereo.mean(axis=1) if len(stereo) else stereo


def spectra(samples):
    """Log magnitudes of 1024-sample windows every STEP samples, 130 Hz to
    10 kHz: where a sound is in the song shows in them whatever the phase
    of its waves (the chip starts its tones afresh at a seek) or the
    synthesizer's effects."""
    import numpy as np
    count = max(0, (len(samples) - 1024) // STEP + 1)
    if count == 0:
        return np.zeros((0, 230))
    windows = np.lib.stride_tricks.as_strided(
        samples, shape=(count, 1024), strides=(samples.strides[0] * STEP, samples.strides[0]))
    magnitudes = np.abs(np.fft.rfft(windows * np.hanning(1024), axis=1))[:, 3:233]
    return np.log1p(magnitudes / 100.0)


class Reference:
    """A render of one side, its spectra, and where they fall in song frames."""

    def __init__(self, name, samples, seconds_per_frame):
        self.name, self.samples, self.seconds_per_frame = name, samples, seconds_per_frame
        self.spectra = spectra(samples)

    def frame_at(self, step):
        return step * STEP / 44100.0 / self.seconds_per_frame

    def step_at(self, frame):
        return int(round(frame * self.seconds_per_frame * 44100.0 / STEP))

    def sample_at(self, frame):
        return int(round(frame * self.seconds_per_frame * 44100.0))

    def match(self, block, frame, search):
        """The song frame where `block` (BLOCK spectra) fits best within
        `search` spectra of `frame`, and how well (correlation, 1 at best)."""
        import numpy as np
        centre = self.step_at(frame)
        lo, hi = max(0, centre - search), min(len(self.spectra) - BLOCK, centre + search)
        if hi < lo:
            return None
        candidates = np.lib.stride_tricks.sliding_window_view(self.spectra[lo:hi + BLOCK], BLOCK, axis=0)
        candidates = candidates.transpose(0, 2, 1).reshape(hi - lo + 1, -1)
        candidates = candidates - candidates.mean(axis=1, keepdims=True)
        wanted = block.reshape(-1) - block.mean()
        scores = candidates @ wanted / np.maximum(np.linalg.norm(candidates, axis=1) * np.linalg.norm(wanted), 1e-9)
        # A figure that repeats within the search matches twice nearly as
        # well: of near-equal places the one nearer the expected wins.
        nearer = scores - NEARER_WEIGHT * np.abs(np.arange(lo, hi + 1) - centre)
        best = int(np.argmax(nearer))
        return self.frame_at(lo + best), float(scores[best])


def track(recording, references):
    """For each hop of the recording: (sample, reference name, song frame,
    score), or None where it is silent or matches nothing. The sound begins
    with the song's first frame; from there each stretch is looked for near
    where the last one says it should be, in every reference."""
    import numpy as np
    heard = spectra(recording)
    rows = []
    frame, last, seconds_per_frame = None, 0, references[0].seconds_per_frame
    quiet = False
    for step in range(0, len(heard) - BLOCK, HOP // STEP):
        at = step * STEP
        piece = recording[at:at + HOP]
        if np.sqrt(np.mean(piece * piece)) < 20:
            # Through silence (a pause, a dropout) the song stands still.
            if frame is not None and not quiet:
                frame += (at - last) / 44100.0 / seconds_per_frame
            quiet = True
            rows.append(None)
            last = at
            continue
        quiet = False
        expected = 0.0 if frame is None else frame + (at - last) / 44100.0 / seconds_per_frame
        best = None
        for reference in references[:1] if frame is None else references:
            found = reference.match(heard[step:step + BLOCK], expected, SEARCH)
            if found and (best is None or found[1] > best[2]):
                best = (reference, found[0], found[1])
        if best and best[2] > 0.5:
            frame, last, seconds_per_frame = best[1], at, best[0].seconds_per_frame
            rows.append((at, best[0].name, best[1], best[2]))
        else:
            rows.append(None)
    return rows


def silent_runs(stereo, least):
    """(start, length) of runs of digital silence of at least `least` samples."""
    import numpy as np
    quiet = np.all(stereo == 0, axis=1).astype(np.int8)
    edges = np.diff(np.concatenate([[0], quiet, [0]]))
    starts, ends = np.flatnonzero(edges == 1), np.flatnonzero(edges == -1)
    return [(int(s), int(e - s)) for s, e in zip(starts, ends) if e - s >= least]


def main():
    if len(sys.argv) < 5:
        print(__doc__)
        return 2
    player, cli, song, form = sys.argv[1:5]
    report = sys.argv[5] if len(sys.argv) > 5 else None
    status = run(player, cli, song, form, report)
    if status == 1 and form == "short":
        # The recording is placed in the song by its spectra, and a figure
        # that repeats can still be matched in the wrong place (before the
        # placing preferred the nearer of near-equal places, two runs in
        # thirteen measured a run of one side off by 105 to 800 ms and
        # back). The short form (./test.sh) plays once more and fails only
        # when that fails too; the full form does not retry.
        print("the first run failed; playing once more")
        status = run(player, cli, song, form, report)
    return status


def run(player, cli, song, form, report):
    try:
        import numpy as np  # noqa: F401
    except ImportError:
        skip("numpy is not installed (Debian package python3-numpy)")
    folder = tempfile.mkdtemp(prefix="velmora-sound-")
    server, env = start_pulseaudio(folder)
    recording_path = os.path.join(folder, "recording.wav")
    recorder = subprocess.Popen(
        ["parecord", "--latency-msec=20", "-d", "velmora_check.monitor", "--rate=44100", "--channels=2",
         "--format=s16le", "--file-format=wav", recording_path], env=env, stderr=subprocess.DEVNULL)
    time.sleep(0.5)
    busy = [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(2)]
    lines, failures, figures = [], [], []
    began = [None]
    last_switch = [None]  # when the plan's last switch was made
    full = form == "full"

    def watch(process):
        for line in process.stdout:
            with open(os.path.join(folder, "player.log"), "a") as log:
                log.write(line)
            lines.append(json.loads(line))
            if lines[-1].get("action") == "play" and began[0] is None:
                began[0] = time.monotonic()
            if lines[-1].get("action") == "original" and lines[-1]["t"] > 20:
                last_switch[0] = time.monotonic()

    started = time.monotonic()
    process = subprocess.Popen([player, song, form], env=env, stdout=subprocess.PIPE, text=True)
    watcher = threading.Thread(target=watch, args=(process,))
    watcher.start()
    killed_at = None
    try:
        while process.poll() is None:
            time.sleep(0.05)
            if time.monotonic() - started > 120:
                failures.append("the player hung (still running after 120 s)")
                process.kill()
            if began[0] and time.monotonic() - began[0] > 21 and busy:
                for b in busy:
                    b.kill()
                busy = []
            if full and last_switch[0] and killed_at is None and time.monotonic() - last_switch[0] > 1.5:
                # The sound server goes away while the preview plays.
                server.kill()
                killed_at = time.monotonic() - began[0]
    finally:
        for b in busy:
            b.kill()
        watcher.join()
        recorder.send_signal(signal.SIGINT)
        try:
            recorder.wait(timeout=5)
        except subprocess.TimeoutExpired:
            recorder.kill()
        if server.poll() is None:
            server.terminate()
            server.wait(timeout=5)
    quit_seconds = time.monotonic() - started
    if process.returncode == 77:
        skip(next((l["skip"] for l in lines if "skip" in l), "the player found no audio output"))
    if process.returncode != 0:
        failures.append("the player exited with status %d" % process.returncode)

    timing = next((l for l in lines if "ticksPerFrame" in l), None)
    if timing is None or timing["rate"] != 44100:
        failures.append("the player did not open the device at 44.1 kHz: %s" % timing)
        return finish(failures, figures, report)
    seconds_per_midi_frame = timing["ticksPerFrame"] * timing["tempo"] / timing["ticksPerQuarter"] / 1e6
    seconds_per_chip_frame = 1.0 / timing["frameRate"]

    # The references: the chip, the conversion, and the conversion after the setting change.
    renders = {}
    for name, extra in (("original", []), ("midi", ["--midi"]), ("midi-flute", ["--midi", "--program", "A=73"])):
        out = os.path.join(folder, name)
        os.makedirs(out)
        result = subprocess.run([cli, "render", "--stereo", "--sample-rate", "44100", "--timing", "song"]
                                + extra + ["-d", out, song], capture_output=True, text=True)
        if result.returncode != 0:
            failures.append("render %s failed: %s" % (name, result.stderr.strip()))
            return finish(failures, figures, report)
        wav = [f for f in os.listdir(out) if f.endswith(".wav")][0]
        renders[name] = mono(read_wav(os.path.join(out, wav)))
    references = [Reference("original", renders["original"], seconds_per_chip_frame),
                  Reference("midi", renders["midi"], seconds_per_midi_frame),
                  Reference("midi-flute", renders["midi-flute"], seconds_per_midi_frame)]

    closed = next((l["closed"] for l in lines if "closed" in l), None)
    if closed is None:
        failures.append("the player never closed the preview")
    else:
        figures.append(("closing the preview while playing and loading a SoundFont", "%.0f ms" % (closed * 1000)))
        if closed > 1.0:
            failures.append("closing the preview took %.1f s" % closed)
    if full and killed_at:
        said = [l for l in lines if l.get("problem") and l.get("t", 0) > killed_at - 0.5]
        figures.append(("sound server killed while playing", "said: " + (said[0]["problem"] if said else "nothing")))
        if not said:
            failures.append("the preview did not say that the sound stopped")
    behind = max((l.get("dropouts", 0) for l in lines), default=0)
    figures.append(("silence because rendering fell behind", "%.0f ms" % (behind / 44.1)))
    judge(read_wav(recording_path), references, lines, failures, figures)
    figures.append(("the whole run", "%.1f s" % quit_seconds))
    if os.environ.get("VELMORA_SOUND_KEEP"):
        print("kept: " + folder)
    else:
        shutil.rmtree(folder, ignore_errors=True)
    return finish(failures, figures, report)


def judge(stereo, references, lines, failures, figures):
    """Places the recording in the song and judges the switches, the pause,
    the playhead and the dropouts."""
    import numpy as np
    recording = mono(stereo)
    rows = track(recording, references)
    matched = [r for r in rows if r]
    if len(matched) < 50:
        failures.append("the recording matches the song in only %d places of 20 ms" % len(matched))
        return
    spf = {r.name: r.seconds_per_frame for r in references}
    first_sound, last_sound = matched[0][0], matched[-1][0] + HOP
    # Through digital silence (a pause, a dropout) the song stands still:
    # a sample's song time less its time in the recording, silence left
    # out, is the same all along while nothing jumps.
    quiet = np.all(stereo == 0, axis=1)
    silent_before = np.concatenate([[0], np.cumsum(quiet)])

    def lead(row):
        return row[2] * spf[row[1]] - (row[0] - silent_before[row[0]]) / 44100.0

    # The clocks are tied at the pause: the player's time of its click, the
    # recording's sample where the sound stopped.
    pauses = silent_runs(stereo[first_sound:last_sound], int(0.2 * 44100))
    pauses = [(first_sound + s, l) for s, l in pauses]
    actions = [l for l in lines if "action" in l and l["action"] != "playhead"]
    muted = [(a["t"], b["t"]) for a, b in zip(actions, actions[1:]) if a["action"] == "mute"]
    pause = next((a for a in actions if a["action"] == "pause"), None)
    anchor = None
    if pause and pauses:
        stop, length = max(pauses, key=lambda p: p[1])
        anchor = (pause["t"], stop)
    # Where the setting changed, to split the MIDI side there; before and
    # after it the two conversions differ only in voice A, so either may match.
    setting = next((a for a in actions if a["action"] == "setting"), None)
    setting_at = None
    if anchor and setting:
        setting_at = anchor[1] + int((setting["t"] - anchor[0]) * 44100)

    def side(row):
        return "original" if row[1] == "original" else "midi"

    # Runs of one side, broken at long silences (the pause) and at the
    # setting change; each run's lead is its median.
    runs = []
    for row in matched:
        broken = runs and (any(runs[-1][-1][0] < s < row[0] for s, _ in pauses) or
                           (setting_at is not None and runs[-1][-1][0] < setting_at + 0.3 * 44100 <= row[0]))
        if runs and side(runs[-1][-1]) == side(row) and not broken:
            runs[-1].append(row)
        else:
            runs.append([row])
    runs = [run for run in runs if len(run) >= 10]
    leads = [float(np.median([lead(r) for r in run])) for run in runs]

    def player_time(sample):
        return None if not anchor else anchor[0] + (sample - anchor[1]) / 44100.0

    switches = 0
    for (left, right), (a, b) in zip(zip(runs, runs[1:]), zip(leads, leads[1:])):
        at = right[0][0]
        moved_ms = (b - a) * 1000
        paused = any(left[-1][0] < s < right[0][0] for s, _ in pauses)
        t = player_time(at)
        if t is not None and any(lo - 0.3 <= t <= hi + 0.4 for lo, hi in muted):
            continue
        gaps = [length for _, length in silent_runs(stereo[left[-1][0]:right[0][0] + WINDOW], 1)]
        if paused:
            figures.append(("pause and resume: the song moved by", "%+.1f ms" % moved_ms))
            if abs(moved_ms) > LIMIT_MS:
                failures.append("resumed %.1f ms from where it paused" % moved_ms)
            continue
        name = ("%s to %s" % (side(left[-1]), side(right[0])) if side(left[-1]) != side(right[0])
                else "a setting changed on the MIDI side")
        switches += 1
        gap_ms = max(gaps, default=0) / 44.1
        figures.append(("%s at %.2f s" % (name, at / 44100.0), "landed %+.1f ms, gap %.1f ms" % (moved_ms, gap_ms)))
        if abs(moved_ms) > LIMIT_MS:
            failures.append("%s landed %.1f ms off" % (name, moved_ms))
        if gap_ms > GAP_LIMIT_MS:
            failures.append("%s left a gap of %.1f ms" % (name, gap_ms))
    planned = sum(1 for a in actions if a["action"] in ("midi", "original", "setting"))
    figures.append(("switches heard / made", "%d / %d" % (switches, planned)))
    if switches < planned:
        failures.append("only %d of %d switches were heard" % (switches, planned))

    # The playhead against the sound: the song time of what is heard when
    # the player read its playhead (the clocks are tied at the pause).
    if anchor:
        errors = []
        for line in lines:
            if line.get("action") not in ("playhead", "pause") or not line["t"]:
                continue
            sample = anchor[1] + int((line["t"] - anchor[0]) * 44100)
            run = next((i for i, run in enumerate(runs) if run[0][0] <= sample <= run[-1][0]), None)
            if run is None or (quiet[sample] if sample < len(quiet) else True):
                continue
            seconds = leads[run] + (sample - silent_before[sample]) / 44100.0
            errors.append(line["heard"] * spf[runs[run][0][1]] * 1000 - seconds * 1000)
        if setting_at is not None:
            figures.append(("(the setting change heard at)", "%.2f s" % (setting_at / 44100.0)))
        if errors:
            worst = max(errors, key=abs)
            figures.append(("playhead against the sound, %d readings" % len(errors),
                            "worst %+.1f ms, median %+.1f ms" % (worst, float(np.median(errors)))))
            if abs(worst) > LIMIT_MS:
                failures.append("the playhead was %.1f ms off what was heard" % worst)

    # Dropouts: digital silence inside the playing, outside the pause, where the song sounds.
    dropouts = []
    for start, length in silent_runs(stereo[first_sound:last_sound], int(DROPOUT_MS / 1000 * 44100)):
        start += first_sound
        if any(s == start for s, _ in pauses) and length >= int(0.2 * 44100):
            continue
        run = next((i for i, run in enumerate(runs) if run[0][0] <= start <= run[-1][0] + WINDOW), None)
        if run is None:
            continue
        reference = next(r for r in references if r.name == runs[run][0][1])
        at = int((leads[run] + (start - silent_before[start]) / 44100.0) * 44100)
        piece = reference.samples[max(at, 0):max(at, 0) + length]
        if len(piece) and np.sqrt(np.mean(piece * piece)) > 20:
            dropouts.append(length / 44.1)
    figures.append(("dropouts in %.1f s of playing (two busy processes)" % ((last_sound - first_sound) / 44100.0),
                    "%d%s" % (len(dropouts), ", longest %.0f ms" % max(dropouts) if dropouts else "")))
    if dropouts:
        failures.append("%d dropouts, the longest %.0f ms" % (len(dropouts), max(dropouts)))


def finish(failures, figures, report):
    text = "".join("%-60s %s\n" % f for f in figures)
    text += "".join("FAILED: %s\n" % f for f in failures) or "passed\n"
    sys.stdout.write(text)
    if report:
        with open(report, "w") as f:
            f.write(text)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
