#!/usr/bin/env bash
# Makes the LHA test archives of this folder with real archivers: jlha
# (jlha-utils) for -lh0-/-lh5-, MakeLha.java over libjlha-java for -lh1- and
# the OS ids "M" and "U"; the -rle- archive is written byte by byte.
# Needs what scripts/install-deps.sh lha-data installs. The results are committed,
# so the tests need none of these.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The originals, made the same way every time.
mkdir -p src/dir
python3 - <<'PY'
import random
rng = random.Random(1991)
words = "the chip plays three square waves a noise and an envelope on the atari st".split()
text = "".join(f"{i:04d} " + " ".join(rng.choice(words) for _ in range(12)) + "\n" for i in range(400))
open("src/text.txt", "w").write(text)
# Word salad long enough for several -lh5- blocks and many -lh1- tree rebuilds.
salad = " ".join(rng.choice(words + [str(rng.randrange(1000))]) for _ in range(24000))
open("src/salad.txt", "w").write(salad)
open("src/random.bin", "wb").write(bytes(rng.randrange(256) for _ in range(3000)))
open("src/empty.txt", "w").write("")
open("src/dir/nested.txt", "w").write("A file inside a folder.\n" * 20)
PY
touch -d '2010-01-01 12:00:00' src/*.* src/dir src/dir/*

# jlha stores entries that do not shrink, and empty ones, as -lh0-.
(cd src && jlha c0o5q "$work/l0.lzh" text.txt salad.txt random.bin empty.txt dir/nested.txt)
cp "$work/l0.lzh" lh5_level0.lzh
(cd src && jlha c1o5q "$work/l1.lzh" text.txt)
# A packed song: the example song as the only entry, the way YM files travel.
cp ../../../examples/velmora-theme.ym "$work/THEME.YM"
touch -d '2010-01-01 12:00:00' "$work/THEME.YM"
(cd "$work" && jlha c0o5q "$work/song.lzh" THEME.YM)
cp "$work/song.lzh" song_lh5.lzh
cp "$work/l1.lzh" lh5_level1_os0.lzh

javac -cp /usr/share/java/jlha.jar -d "$work" MakeLha.java
makelha() { java -cp "/usr/share/java/jlha.jar:$work" MakeLha "$@"; }
makelha lh1_level1_M.lzh -lh1- 1 M text.txt=src/text.txt salad.txt=src/salad.txt \
    dir/nested.txt=src/dir/nested.txt
makelha lh1_level0.lzh -lh1- 0 M text.txt=src/text.txt
makelha lh5_level1_U.lzh -lh5- 1 U text.txt=src/text.txt dir/nested.txt=src/dir/nested.txt

# -rle-: no archiver writes it, so the header and data are put together here.
python3 - <<'PY'
import struct
def crc16(data):
    crc = 0
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc
original = b"AAAAA" + b"\x94" + b"BB" + bytes(range(32)) + b"C" * 200
packed = b"A\x94\x05" + b"\x94\x00" + b"B\x94\x02" + bytes(range(32)) + b"C\x94\xc8"
name = b"runs.bin"
body = (b"-rle-" + struct.pack("<IIHHBBB", len(packed), len(original), 0x6000, 0x3C21, 0x20, 0, len(name))
        + name + struct.pack("<H", crc16(original)))
header = bytes([len(body), sum(body) & 0xFF]) + body
open("rle_level0.lzh", "wb").write(header + packed + b"\0")
open("src/runs.bin", "wb").write(original)
PY
echo "fixtures written"
