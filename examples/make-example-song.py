#!/usr/bin/env python3
"""Composes the Velmora theme and writes it as velmora-theme.ym (YM6!, interleaved).

A short original tune in A minor: a lead on channel A, a counter-line on
channel B, a buzzing bass from the hardware envelope on channel C and noise
drums. Standard library only.
"""
import os
import struct

CLOCK = 2_000_000          # Atari ST sound-chip clock
RATE = 50                  # frames per second
EIGHTH = 10                # frames per eighth note

NOTE = {n: i for i, n in enumerate(["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"])}


def midi(name):
    """'A4' -> 69."""
    return 12 * (int(name[-1]) + 1) + NOTE[name[:-1]]


def tone_period(m):
    return round(CLOCK / (16 * 440.0 * 2 ** ((m - 69) / 12)))


# The lead, one token per eighth: a note, "-" to hold, "." to rest.
LEAD = [
    "A4 - C5 E5 D5 C5 B4 C5",
    "A4 - - F4 A4 C5 F5 E5",
    "E5 - D5 C5 G4 - C5 E5",
    "D5 - B4 G4 B4 D5 G5 -",
    "A5 - G5 E5 D5 E5 C5 A4",
    "F4 A4 C5 F5 E5 - C5 A4",
    "G4 C5 E5 G5 F5 E5 D5 C5",
    "B4 - G4 - D5 - B4 -",
    "A4 - C5 E5 D5 C5 B4 C5",
    "A4 - - F4 A4 C5 F5 E5",
    "E5 - D5 C5 G4 - C5 E5",
    "D5 - E5 - G#4 - B4 -",
    "A4 - - - - - . .",
]
CHORDS = ["Am", "F", "C", "G"] * 3 + ["Am"]
ROOTS = {"Am": ("A2", "C4", "E4"), "F": ("F2", "A3", "C4"), "C": ("C3", "E3", "G3"), "G": ("G2", "B3", "D4")}
# Drums per eighth of a bar: k kick (low noise), s snare (high noise), h hat.
DRUMS = "k h s h k k s h"


def render():
    bars = len(LEAD)
    frames = bars * 8 * EIGHTH
    regs = [[0] * frames for _ in range(16)]
    for f in range(frames):
        regs[13][f] = 255  # the envelope shape is written only when a bass note starts

    def put_tone(ch, f, period, volume):
        regs[2 * ch][f] = period & 0xFF
        regs[2 * ch + 1][f] = period >> 8
        regs[8 + ch][f] = volume

    mixer = [0b111000] * frames  # noise off for all; tone A, B, C on
    for bar, line in enumerate(LEAD):
        tokens = line.split()
        chord = ROOTS[CHORDS[bar]]
        bar_start = bar * 8 * EIGHTH
        current, age = None, 0
        for step, token in enumerate(tokens):
            if token not in "-.":
                current, age = midi(token), 0
            elif token == ".":
                current = None
            for k in range(EIGHTH):
                f = bar_start + step * EIGHTH + k
                if current is None:
                    put_tone(0, f, 0, 0)
                else:
                    # Attack at full volume, then a gentle decay.
                    put_tone(0, f, tone_period(current), max(15 - age // 3, 10))
                    age += 1
                # Counter-line: chord third and fifth, a quarter note each.
                other = chord[1 + (step // 2) % 2]
                put_tone(1, f, tone_period(midi(other)), max(11 - k // 2, 8) if (step % 2 or k >= 2) else 12)
                # Bass: the envelope in sawtooth shape on channel C, tone off.
                bass = midi(chord[0]) + (12 if step % 4 == 2 else 0)
                env_period = max(1, round(tone_period(bass) / 16))
                regs[11][f] = env_period & 0xFF
                regs[12][f] = env_period >> 8
                regs[10][f] = 0x10
                if k == 0 and step % 2 == 0:
                    regs[13][f] = 8
                mixer[f] |= 0b100
                drum = DRUMS.split()[step]
                if k < (3 if drum != "h" else 1) and bar < bars - 1:
                    mixer[f] &= ~0b100000  # noise through channel C
                    regs[6][f] = {"k": 24, "s": 6, "h": 1}[drum]
    for f in range(frames):
        regs[7][f] = mixer[f]
    return frames, regs


def main():
    frames, regs = render()
    title, author = b"Velmora Theme", b"Velmora project"
    comment = b"Composed by examples/make-example-song.py"
    head = b"YM6!" + b"LeOnArD!" + struct.pack(">IIHIHIH", frames, 1, 0, CLOCK, RATE, 0, 0)
    body = title + b"\0" + author + b"\0" + comment + b"\0"
    data = b"".join(bytes(r) for r in regs)
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "velmora-theme.ym")
    with open(out, "wb") as f:
        f.write(head + body + data + b"End!")
    print(f"wrote {out}: {frames} frames, {frames / RATE:.1f} s")


if __name__ == "__main__":
    main()
