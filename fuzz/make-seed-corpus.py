#!/usr/bin/env python3
"""Writes the small seed songs of the song fuzzer into corpus/song/."""
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "song")


def ym56(kind, frames, attrs=1, rate=50, samples=(), title=b"T", author=b"A", comment=b"C"):
    out = kind + b"LeOnArD!" + struct.pack(">IIHIHIH", frames, attrs, len(samples), 2000000, rate, 0, 0)
    for length in samples:
        out += struct.pack(">I", length) + b"\x55" * length
    out += title + b"\0" + author + b"\0" + comment + b"\0"
    regs = bytearray()
    for r in range(16):
        for i in range(frames):
            if r in (0, 2, 4):
                regs.append((i * 7) & 0xFF)
            elif r in (1, 3, 5):
                regs.append(1)
            elif r == 6:
                regs.append(i & 31)
            elif r == 7:
                regs.append(0x30 if i % 4 == 0 else 0x38)
            elif r in (8, 9, 10):
                regs.append(15 - i % 16 | (0x10 if r == 10 and i % 8 < 2 else 0))
            elif r == 11:
                regs.append(31)
            elif r == 13:
                regs.append(8 if i % 5 == 0 else 255)
            else:
                regs.append(0)
    return out + bytes(regs)


def with_effects(song, kind, frames):
    """The song's effect registers set as YM5!/YM6! effects are: drums and
    SID voices (YM6!: also the sine SID and the sync buzzer) on the voices
    in turn, timers from stopped to the fastest."""
    regs_at = len(song) - 16 * frames
    regs = bytearray(song[regs_at:])
    for i in range(frames):
        regs[1 * frames + i] = (i % 4) << 6 | (i % 4) << 4 if kind == b"YM6!" else (i % 4) << 4
        regs[3 * frames + i] = 1 << 6 | ((i + 1) % 4) << 4 if kind == b"YM6!" else ((i + 1) % 4) << 4
        regs[6 * frames + i] = regs[6 * frames + i] & 0x1F | (i % 8) << 5
        regs[8 * frames + i] = (i % 3) | (7 - i % 8) << 5
        regs[14 * frames + i] = (i * 37) & 0xFF
        regs[15 * frames + i] = (i * 11) & 0xFF
    return song[:regs_at] + bytes(regs)


def ym3(kind, frames, extra=b""):
    return kind + bytes((r * 16 + i) & 0xFF for r in range(14) for i in range(frames)) + extra


SEEDS = {
    "ym6-small": ym56(b"YM6!", 24),
    "ym5-drums": ym56(b"YM5!", 12, attrs=5, samples=(3, 0, 9), title=b"Drums"),
    "ym5-effects": with_effects(ym56(b"YM5!", 16, attrs=1, samples=(40, 0, 7)), b"YM5!", 16),
    "ym6-effects": with_effects(ym56(b"YM6!", 24, attrs=3, samples=(64, 5)), b"YM6!", 24),
    "ym5-not-interleaved": ym56(b"YM5!", 4, attrs=0),
    "ym3": ym3(b"YM3!", 20),
    "ym3b": ym3(b"YM3b", 20, b"\0\0\0\1"),
    "ym6-rate60": ym56(b"YM6!", 30, rate=60, title=b"x" * 60),
    "lha-head": b"\x20\x00-lh5-" + b"\0" * 30,
}

if __name__ == "__main__":
    os.makedirs(HERE, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)
