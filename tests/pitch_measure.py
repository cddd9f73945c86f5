#!/usr/bin/env python3
"""How closely a written MIDI file follows the chip, frame by frame in real time.

Reads the song's registers itself (packed songs are expanded with lhasa) and
the MIDI file with python3-mido, so that neither side trusts velmora's own
code. Frame i is compared at (i + 0.5) / rate seconds, through the file's
tempo map, with the notes sounding then on the voice's channel.

A tone voice sounds in a frame when its tone is on, its period above 0, its
pitch clock / (16 * period) within MIDI's range, and its volume above 0 or,
in envelope mode, the envelope level above 0 (always for the repeating shapes
and those that end high, for one ramp after a restart for the others). The
envelope buzzes when a voice is in envelope mode with a repeating shape and a
period above 0; its pitch is clock / (256 * period) for the sawtooths and
clock / (512 * period) for the triangles.

Used as a module (measure(), struck_frames()) by the tests, and as a program:

  pitch_measure.py SONG MIDI [--channels A,B,C,BASS]   prints the figures
"""
import bisect
import math
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

import mido

ATARI_CLOCK, ATARI_RATE = 2000000, 50
NO_SHAPE_WRITE = 255
SAW_SHAPES, TRIANGLE_SHAPES = (8, 12), (10, 14)
# The default channels of the tone voices A, B, C and of the envelope bass.
DEFAULT_CHANNELS = (0, 1, 2, 3)


class Song:
    def __init__(self, frames, clock, rate, loop, kind=b""):
        self.kind = kind
        self.frames = frames  # frames[i][r]: register r in frame i (16 entries)
        self.clock = clock
        self.rate = rate
        self.loop = loop


def _unpacked_bytes(path):
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 7 or data[2:5] != b"-lh" or data[6:7] != b"-":
        return data
    folder = tempfile.mkdtemp()
    try:
        subprocess.run(["lha", "xqw=" + folder, os.path.abspath(path)], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        names = [os.path.join(root, n) for root, _, files in os.walk(folder) for n in files]
        with open(names[0], "rb") as f:
            return f.read()
    finally:
        shutil.rmtree(folder)


def _be(data, at, size):
    return int.from_bytes(data[at:at + size], "big")


def read_song(path, clock=None):
    """The registers, clock, frame rate and loop frame of a YM2!/YM3!/YM3b/
    YM5!/YM6! file, packed or not; None for other kinds."""
    data = _unpacked_bytes(path)
    kind = data[:4]
    if kind in (b"YM2!", b"YM3!", b"YM3b"):
        body = data[4:len(data) - (4 if kind == b"YM3b" else 0)]
        count = len(body) // 14
        frames = [[body[r * count + i] for r in range(14)] + [0, 0] for i in range(count)]
        return Song(frames, clock or ATARI_CLOCK, ATARI_RATE, -1, kind)
    if kind not in (b"YM5!", b"YM6!"):
        return None
    count, attributes, drums = _be(data, 12, 4), _be(data, 16, 4), _be(data, 20, 2)
    song_clock, rate, loop, extra = _be(data, 22, 4), _be(data, 26, 2), _be(data, 28, 4), _be(data, 32, 2)
    at = 34 + extra
    for _ in range(drums):
        at += 4 + _be(data, at, 4)
    for _ in range(3):
        at = data.index(b"\0", at) + 1
    body = data[at:at + 16 * count]
    if attributes & 1:
        frames = [[body[r * count + i] for r in range(16)] for i in range(count)]
    else:
        # A frame-by-frame song cut short keeps its whole frames.
        frames = [list(body[16 * i:16 * i + 16]) for i in range(min(count, len(body) // 16))]
    return Song(frames, clock or song_clock or ATARI_CLOCK, rate or ATARI_RATE, loop, kind)


def note_of(hz, a4=440.0):
    return 69 + 12 * math.log2(hz / a4)


def _in_midi_range(pitch):
    return -0.5 <= pitch < 127.5


def chip_voices(song, a4=440.0):
    """Per frame: the pitches of tone voices A, B, C (None when silent) and the
    buzzing envelope's pitch (None when it does not buzz), and per voice the
    loudness used to find struck notes."""
    shape, restarted_once, ramp_done, env_period = 0, False, 0.0, 0
    frame_seconds = 1.0 / song.rate
    out = []
    for regs in song.frames:
        if restarted_once and ramp_done < 1.0:
            ramp_done += frame_seconds * song.clock / (256.0 * max(env_period, 1))
        restart = regs[13] != NO_SHAPE_WRITE
        if restart:
            shape, restarted_once, ramp_done = regs[13] & 0x0F, True, 0.0
        env_period = regs[11] | regs[12] << 8
        repeating = shape in SAW_SHAPES + TRIANGLE_SHAPES
        if repeating:
            env_level = True
        elif not restarted_once:
            env_level = False
        elif shape in (11, 13):
            env_level = True
        else:
            env_level = ramp_done < 1.0

        tones, volumes, env_modes, noise_alone = [], [], [], []
        for c in range(3):
            period = regs[2 * c] | (regs[2 * c + 1] & 0x0F) << 8
            level = regs[8 + c]
            env_mode = bool(level & 0x10)
            tone_on = not (regs[7] >> c) & 1
            volume = (15 if env_level else 0) if env_mode else level & 0x0F
            noise_on = not (regs[7] >> (3 + c)) & 1
            noise_alone.append(volume if noise_on and (not tone_on or period == 0) else 0)
            if not tone_on or period == 0:
                volume = 0
            pitch = note_of(song.clock / (16.0 * period), a4) if period else None
            sounding = volume > 0 and pitch is not None and _in_midi_range(pitch)
            tones.append(pitch if sounding else None)
            volumes.append(volume)
            env_modes.append(env_mode)
        buzz = None
        if any(env_modes) and repeating and env_period > 0:
            steps = 512.0 if shape in TRIANGLE_SHAPES else 256.0
            pitch = note_of(song.clock / (steps * env_period), a4)
            buzz = pitch if _in_midi_range(pitch) else None
        out.append((tones, buzz, volumes, env_modes, restart and not repeating, noise_alone))
    return out


def struck_frames(song, voices=None):
    """Frames where a tone voice is struck: it starts to sound, its volume
    rises by 4 steps or more, or a one-shot envelope that is its volume
    restarts; once per voice. A voice that sounded its noise alone was not
    silent: its tone is struck only by the rise."""
    voices = voices or chip_voices(song)
    struck, previous = [], [0, 0, 0]
    for i, (_, _, volumes, env_modes, one_shot_restart, noise_alone) in enumerate(voices):
        for c in range(3):
            v = volumes[c]
            if v > 0 and (previous[c] == 0 or v >= previous[c] + 4 or (env_modes[c] and one_shot_restart)):
                struck.append(i)
            # Its noise alone is heard: the tone it goes on to is no strike
            # from silence.
            previous[c] = v or noise_alone[c]
    return struck


def drum_frames(song):
    """Frames where a drum is hit: the noise struck by the same rule as a
    tone voice (its volume the loudest of the channels that mix it in), and
    YM5!/YM6! digital drum starts; once per frame."""
    shape, restarted_once, ramp_done, env_period = 0, False, 0.0, 0
    frame_seconds = 1.0 / song.rate
    hits, previous = [], 0
    for i, regs in enumerate(song.frames):
        if restarted_once and ramp_done < 1.0:
            ramp_done += frame_seconds * song.clock / (256.0 * max(env_period, 1))
        if regs[13] != NO_SHAPE_WRITE:
            shape, restarted_once, ramp_done = regs[13] & 0x0F, True, 0.0
        env_period = regs[11] | regs[12] << 8
        if shape in SAW_SHAPES + TRIANGLE_SHAPES or (restarted_once and shape in (11, 13)):
            env_level = True
        else:
            env_level = restarted_once and ramp_done < 1.0
        noise = 0
        for c in range(3):
            if not (regs[7] >> (3 + c)) & 1:
                level = regs[8 + c]
                noise = max(noise, (15 if env_level else 0) if level & 0x10 else level & 0x0F)
        hit = noise > 0 and (previous == 0 or noise >= previous + 4)
        previous = noise
        if song.kind == b"YM5!":
            hit = hit or bool(regs[3] >> 4 & 3)
        elif song.kind == b"YM6!":
            hit = hit or any(regs[r] >> 6 == 1 and regs[r] >> 4 & 3 for r in (1, 3))
        if hit:
            hits.append(i)
    return hits


def struck_notes(song, voices=None):
    """Struck notes as the grid goals count them: the tone voices' (once
    per voice) and the drum hits, in frame order."""
    return sorted(struck_frames(song, voices) + drum_frames(song))


class MidiVoices:
    """The notes of each channel in seconds, with the pitch wheel applied."""

    def __init__(self, path):
        midi = mido.MidiFile(path)
        self.division = midi.ticks_per_beat
        events = []  # (tick, order, track, message)
        for t, track in enumerate(midi.tracks):
            tick = 0
            for n, message in enumerate(track):
                tick += message.time
                events.append((tick, t, n, message))
        events.sort(key=lambda e: (e[0], e[1], e[2]))
        self.tempos = []  # (tick, seconds at that tick, microseconds per quarter)
        self.markers = []
        tempo, last_tick, seconds = 500000, 0, 0.0
        self.notes = {}   # channel -> [(start s, end s, key, [(s, semitones)])]
        self.note_ons = {}
        sounding = {}     # (channel, key) -> note
        wheel = {}
        bend_range = {}
        rpn = {}
        for tick, _, _, m in events:
            seconds += (tick - last_tick) * tempo / 1e6 / self.division
            last_tick = tick
            if m.type == "set_tempo":
                tempo = m.tempo
                self.tempos.append((tick, seconds, tempo))
            elif m.type == "marker":
                self.markers.append((seconds, m.text))
            elif m.type == "control_change":
                if m.control in (100, 101):
                    rpn.setdefault(m.channel, {})[m.control] = m.value
                elif m.control == 6 and rpn.get(m.channel, {}) == {100: 0, 101: 0}:
                    bend_range[m.channel] = m.value
            elif m.type == "pitchwheel":
                wheel[m.channel] = m.pitch
                for (channel, _), note in sounding.items():
                    if channel == m.channel:
                        note[3].append((seconds, m.pitch * bend_range.get(channel, 2) / 8192.0))
            elif m.type in ("note_on", "note_off"):
                key = (m.channel, m.note)
                if key in sounding:
                    sounding.pop(key)[1] = seconds
                if m.type == "note_on" and m.velocity > 0:
                    offset = wheel.get(m.channel, 0) * bend_range.get(m.channel, 2) / 8192.0
                    note = [seconds, math.inf, m.note, [(seconds, offset)]]
                    sounding[key] = note
                    self.notes.setdefault(m.channel, []).append(note)
                    self.note_ons[m.channel] = self.note_ons.get(m.channel, 0) + 1
        self.length = seconds
        for notes in self.notes.values():
            notes.sort(key=lambda n: n[0])

    def sweep(self, channel):
        """Answers pitches_at(seconds) for times that only grow."""
        return _Sweep(self.notes.get(channel, []))

    def tick_at(self, seconds):
        """The tick (with its fraction) sounding at `seconds`."""
        tick, at, tempo = 0, 0.0, 500000
        for t, s, mpq in self.tempos:
            if s > seconds:
                break
            tick, at, tempo = t, s, mpq
        return tick + (seconds - at) * 1e6 * self.division / tempo

    def grid_share(self, frames, rate):
        """Of `frames`, the share whose real time, through the tempo map,
        lies within 1/12 of a sixteenth of a sixteenth line, to the file's
        resolution (half a tick: a note exactly 1/12 away stays on it
        through the tempo's rounding to whole microseconds)."""
        sixteenth = self.division / 4.0
        on = 0
        for f in frames:
            rest = self.tick_at(f / rate) % sixteenth
            on += min(rest, sixteenth - rest) <= sixteenth / 12 + 0.5
        return on / len(frames) if frames else 0.0

    def row_frames(self, rate):
        """The sixteenth note in frames, from the first tempo."""
        tempo = self.tempos[0][2] if self.tempos else 500000
        return tempo * rate / 4e6


class _Sweep:
    def __init__(self, notes):
        self.notes, self.next, self.active = notes, 0, []

    def pitches_at(self, seconds):
        """The pitches sounding at `seconds` (a chord gives several)."""
        while self.next < len(self.notes) and self.notes[self.next][0] <= seconds:
            self.active.append(self.notes[self.next])
            self.next += 1
        self.active = [n for n in self.active if n[1] > seconds]
        found = []
        for _, _, key, bends in self.active:
            at = bisect.bisect_right(bends, (seconds, math.inf)) - 1
            found.append(key + (bends[at][1] if at >= 0 else 0.0))
        return found


def measure(song_path, midi_path, channels=DEFAULT_CHANNELS, clock=None, a4=440.0):
    """The figures of one song: share of sounding frames within 50 cents,
    median error in cents, share of silent frames still sounding, share of
    buzzing frames with the right bass note, note-ons, row and share of struck
    notes on its grid."""
    song = read_song(song_path, clock)
    midi = MidiVoices(midi_path)
    voices = chip_voices(song, a4)
    errors, silent, silent_sounding, buzz, buzz_right = [], 0, 0, 0, 0
    sweeps = [midi.sweep(c) for c in channels]
    for i, (tones, bass, _, _, _, _) in enumerate(voices):
        t = (i + 0.5) / song.rate
        for c in range(3):
            heard = sweeps[c].pitches_at(t)
            if tones[c] is None:
                silent += 1
                silent_sounding += bool(heard)
            else:
                errors.append(min((abs(p - tones[c]) * 100 for p in heard), default=math.inf))
        if bass is not None:
            buzz += 1
            heard = sweeps[3].pitches_at(t)
            buzz_right += any(abs(p - bass) <= 0.5 for p in heard)
    within = sum(1 for e in errors if e <= 50)
    struck = struck_frames(song, voices)
    row = midi.row_frames(song.rate)
    whole_row = round(row)
    on_grid = sum(1 for f in struck if whole_row and f % whole_row == 0)
    seconds = len(song.frames) / song.rate
    return {
        "frames": len(song.frames),
        "rate": song.rate,
        "sounding": len(errors),
        "within50": within / len(errors) if errors else 1.0,
        "median_cents": statistics.median(errors) if errors else 0.0,
        "silent": silent,
        "silent_sounding": silent_sounding / silent if silent else 0.0,
        "buzzing": buzz,
        "buzz_right": buzz_right / buzz if buzz else 1.0,
        "note_ons": {c: midi.note_ons.get(c, 0) for c in channels},
        "note_ons_per_second": sum(midi.note_ons.get(c, 0) for c in channels[:3]) / seconds if seconds else 0.0,
        "row": row,
        "struck": len(struck),
        "on_grid": on_grid / len(struck) if struck else 0.0,
        "markers": midi.markers,
        "midi_seconds": midi.length,
    }


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    channels = DEFAULT_CHANNELS
    if "--channels" in sys.argv:
        channels = tuple(int(c) for c in sys.argv[sys.argv.index("--channels") + 1].split(","))
    figures = measure(sys.argv[1], sys.argv[2], channels)
    for name, value in figures.items():
        print(f"{name}\t{value}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
