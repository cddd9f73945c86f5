#!/usr/bin/env python3
"""Random register streams through the arrangement options: every file
velmora-cli writes must read back in python3-mido, whose reader refuses any
data byte past 127, whatever the bend range and options.

  random_songs_midi.py VELMORA_CLI

Exits 77 (skipped) without python3-mido."""
import os
import random
import struct
import subprocess
import sys
import tempfile

try:
    import mido
except ImportError:
    print("skipped: python3-mido is not installed")
    sys.exit(77)

FRAMES = 3000


def random_song(seed):
    """An interleaved YM5! file of random register values in runs: random
    frames, and arpeggios of random periods, many so short that their
    notes sit at the top of the keys and bend past it."""
    rng = random.Random(seed)
    regs = [[0] * FRAMES for _ in range(16)]
    i = 0
    while i < FRAMES:
        length = rng.randint(8, 60)
        arpeggio = rng.random() < 0.6
        top = rng.random() < 0.7
        pool = [rng.randint(4, 24) if top else rng.randint(1, 4095) for _ in range(rng.randint(2, 4))]
        step = rng.randint(1, 3)
        volume = rng.choice([15, rng.randint(1, 15), 0x10])
        for n in range(length):
            if i >= FRAMES:
                break
            for v in range(3):
                period = pool[(n // step) % len(pool)] if arpeggio else rng.randint(1, 4095)
                regs[2 * v][i] = period & 0xFF
                regs[2 * v + 1][i] = period >> 8
                regs[8 + v][i] = volume if arpeggio else rng.randint(0, 15)
            regs[6][i] = rng.randint(0, 31)
            regs[7][i] = rng.choice([0x38, rng.randint(0, 63)])
            regs[11][i] = rng.randint(0, 255)
            regs[12][i] = rng.randint(0, 15)
            regs[13][i] = rng.choice([255] * 7 + [rng.randint(0, 15)])
            i += 1
    header = b"YM5!LeOnArD!" + struct.pack(">IIHIHIH", FRAMES, 1, 0, 2000000, 50, 0, 0)
    header += b"random %d\0velmora tests\0\0" % seed
    body = bytes(b for r in range(16) for b in regs[r])
    return header + body + b"End!"


def main():
    cli = sys.argv[1]
    failures = []
    rows = 0
    with tempfile.TemporaryDirectory() as tmp:
        for seed in range(6):
            song = os.path.join(tmp, "random%d.ym" % seed)
            with open(song, "wb") as f:
                f.write(random_song(seed))
            for bend_range in ("12", "24"):
                for drums in ([], ["--drums", "gm"]):
                    rows += 1
                    args = ["--faithful", "--bend-range", bend_range, "--chords"] + drums
                    out = os.path.join(tmp, "out.mid")
                    run = subprocess.run([cli, "convert", "--force", "-o", out] + args + [song],
                                         capture_output=True, text=True)
                    what = "seed %d %s" % (seed, " ".join(args))
                    if run.returncode != 0:
                        failures.append("%s: exit %d: %s" % (what, run.returncode, run.stderr.strip()))
                        continue
                    try:
                        midi = mido.MidiFile(out)
                        notes = sum(1 for t in midi.tracks for m in t if m.type == "note_on")
                        if notes == 0:
                            failures.append("%s: no notes" % what)
                    except Exception as e:  # mido names the bad byte
                        failures.append("%s: mido refuses the file: %s" % (what, e))
    for f in failures:
        print("FAIL", f)
    print("%d passed, %d failed" % (rows - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
