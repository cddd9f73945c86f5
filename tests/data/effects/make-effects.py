#!/usr/bin/env python3
"""Writes the small YM5!/YM6! songs the timer-effect tests play.

Every song is 2 MHz, 50 Hz, 60 frames, interleaved, and silent but for the
effect (its voices' tones and noise gated off, so that a voice puts out its
level itself):

drum-4bit.ym   YM5!, 4-bit drums (attributes 5). Frame 10 strikes drum 0 on
               voice B: 2000 points of a square wave 16 points long (volume
               15 for 8, 0 for 8), at 2457600 / 4 / 48 = 12800 Hz: an 800 Hz
               tone for 156.25 ms.
drum-8bit.ym   YM6!, unsigned 8-bit drums (attributes 1). Frame 10 strikes
               drum 1 on voice C: 2048 points of a sine 32 points long, at
               2457600 / 4 / 30 = 20480 Hz: 640 Hz for 100 ms. Drum 0 is a
               single point.
drum-signed.ym drum-8bit.ym with the same drum stored signed (attributes 3).
sid.ym         YM5!, voice A at volume 15 under a SID voice from frame 10 to
               frame 39: the timer at 2457600 / 16 / 128 = 1200 Hz switches it
               on and off, a 600 Hz square.
sine-sid.ym    YM6!, voice A at volume 15 under a sine SID from frame 10 to
               frame 39, timer 2457600 / 4 / 64 = 9600 Hz: 16 fires a sine,
               600 Hz.
sync-buzzer.ym YM6!, voice A on the envelope, shape 13 (rises in 1.28 ms,
               then holds) written in frame 0; a sync buzzer (second timer)
               from frame 10 to frame 39 restarts it at 2457600 / 64 / 192 =
               200 Hz.
bad-effects.ym YM6!, 200 frames of what a damaged song may hold: drums past
               the stored ones, an empty drum, stopped timers, counts of 0,
               the fastest timer, effects on silent voices, a drum and a SID
               on one voice, a sync buzzer with no envelope written.
"""
import math
import os
import struct

FRAMES = 60
HERE = os.path.dirname(os.path.abspath(__file__))


def song(kind, attributes, samples, streams, frames=FRAMES):
    out = kind + b"LeOnArD!" + struct.pack(">IIHIHIH", frames, attributes, len(samples), 2000000, 50, 0, 0)
    for sample in samples:
        out += struct.pack(">I", len(sample)) + bytes(sample)
    out += b"Effect\0Velmora tests\0\0"
    for stream in streams:
        out += bytes(stream)
    return out + b"End!"


def silence(frames=FRAMES):
    streams = [bytearray(frames) for _ in range(16)]
    for i in range(frames):
        streams[7][i] = 0x3F       # every tone and noise gated off
        streams[13][i] = 0xFF      # the envelope never written
    return streams


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


# A drum struck in frame 10: its voice code in register 3 bits 5-4 (YM6!:
# bits 7-6 = 01), the drum's number in the voice's volume register, the
# timer's predivisor in register 8 bits 7-5 and its count in register 15.
def strike(streams, frame, voice, number, predivisor, count, ym6):
    streams[3][frame] = (0x40 if ym6 else 0) | (voice + 1) << 4
    streams[8 + voice][frame] = number
    streams[8][frame] = streams[8][frame] & 0x1F | predivisor << 5
    streams[15][frame] = count


square = [15 if i % 16 < 8 else 0 for i in range(2000)]
s = silence()
strike(s, 10, 1, 0, 1, 48, False)
write("drum-4bit.ym", song(b"YM5!", 5, [square], s))

sine = [round(127.5 + 127.5 * math.sin(2 * math.pi * i / 32)) for i in range(2048)]
s = silence()
strike(s, 10, 2, 1, 1, 30, True)
write("drum-8bit.ym", song(b"YM6!", 1, [[128], sine], s))
write("drum-signed.ym", song(b"YM6!", 3, [[0], [b ^ 0x80 for b in sine]], s))


# A timer effect on the first timer (register 1, predivisor in register 6,
# count in register 14) or the second (register 3, 8, 15) for frames [start, stop).
def effect(streams, start, stop, kind, voice, predivisor, count, second=False):
    code, prediv, counter = (3, 8, 15) if second else (1, 6, 14)
    for i in range(start, stop):
        streams[code][i] = kind << 6 | (voice + 1) << 4
        streams[prediv][i] = streams[prediv][i] & 0x1F | predivisor << 5
        streams[counter][i] = count


SID, DRUM, SINE_SID, SYNC_BUZZER = 0, 1, 2, 3

s = silence()
for i in range(FRAMES):
    s[8][i] = 15
effect(s, 10, 40, SID, 0, 3, 128)
write("sid.ym", song(b"YM5!", 1, [], s))

s = silence()
for i in range(FRAMES):
    s[8][i] = 15
effect(s, 10, 40, SINE_SID, 0, 1, 64)
write("sine-sid.ym", song(b"YM6!", 1, [], s))

s = silence()
for i in range(FRAMES):
    s[8][i] = 0x10
    s[11][i] = 10
s[13][0] = 13
effect(s, 10, 40, SYNC_BUZZER, 0, 5, 192, second=True)
write("sync-buzzer.ym", song(b"YM6!", 1, [], s))

BAD = 200
s = silence(BAD)
for i in range(BAD):
    s[9][i] = 12                                 # voice B holds a level
cases = [
    lambda f: strike(s, f, 0, 5, 1, 40, True),   # no drum 5
    lambda f: strike(s, f, 0, 1, 1, 40, True),   # drum 1 is empty
    lambda f: strike(s, f, 1, 0, 0, 40, True),   # a drum on a stopped timer
    lambda f: strike(s, f, 2, 0, 1, 0, True),    # count 0 counts 256
    lambda f: strike(s, f, 2, 0, 1, 1, True),    # 614400 Hz, far above any output rate
    lambda f: effect(s, f, f + 10, SID, 0, 1, 1),      # the fastest SID, on a silent voice
    lambda f: effect(s, f, f + 10, SID, 1, 0, 0),      # SID on a stopped timer
    lambda f: effect(s, f, f + 10, SINE_SID, 2, 7, 0), # the slowest sine SID, on a silent voice
    lambda f: effect(s, f, f + 10, SYNC_BUZZER, 1, 1, 1),  # sync buzzer, no envelope written
]
for n, case in enumerate(cases):
    case(10 + 20 * n)
effect(s, 190, 200, SID, 1, 1, 3)                # a SID on B ...
strike(s, 192, 1, 0, 1, 3, True)                 # ... and a drum on B beside it (second timer)
write("bad-effects.ym", song(b"YM6!", 1, [[255] * 300, []], s, BAD))
