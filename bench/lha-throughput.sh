#!/usr/bin/env bash
# Expansion speed of velmora-cli extract beside lhasa and 7-Zip on the same
# large -lh5- and -lh1- archives, in MB/s of output, and the peak memory of
# velmora-cli. Needs what scripts/install-deps.sh lha-data installs.
# Usage: bench/lha-throughput.sh [SIZE_MIB]   (default 32)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
size_mib="${1:-32}"
cli="$here/build/release/cli/velmora-cli"
(cd "$here" && cmake --preset release >/dev/null && cmake --build --preset release --target velmora-cli -j2 >/dev/null)

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

# Data like packed songs hold: register streams that change slowly, frame
# by frame, with some text between them.
python3 - "$size_mib" <<'PY'
import random, sys
rng = random.Random(1985)
target = int(sys.argv[1]) * 1024 * 1024
vocab = "the chip plays three square waves a noise and an envelope on the atari st".split()
out = bytearray()
while len(out) < target:
    if rng.random() < 0.7:
        frames = rng.randrange(2000, 20000)
        for r in range(16):
            v, stream = rng.randrange(256), bytearray()
            while len(stream) < frames:
                stream += bytes([v]) * rng.randrange(1, 24)
                v = (v + rng.choice((-2, -1, 1, 2, 12, -12))) & 0xFF if rng.random() < 0.9 else rng.randrange(256)
            out += stream[:frames]
    else:
        out += (" ".join(rng.choice(vocab) for _ in range(rng.randrange(500, 5000))) + "\n").encode()
open("data.bin", "wb").write(out[:target])
PY

echo "making the archives ($size_mib MiB of data) ..." >&2
jlha c0o5q lh5.lzh data.bin
javac -cp /usr/share/java/jlha.jar -d . "$here/tests/data/lha/MakeLha.java"
java -cp "/usr/share/java/jlha.jar:." MakeLha lh1.lzh -lh1- 0 M data.bin=data.bin

bytes=$(stat -c %s data.bin)
rows=()
measure() {  # label archive command
    local label=$1 archive=$2 command=$3
    hyperfine --style none --warmup 1 --runs 5 --prepare 'rm -rf out' \
        --export-json "run.json" "$command" >/dev/null
    local mean
    mean=$(python3 -c 'import json; print(json.load(open("run.json"))["results"][0]["mean"])')
    cmp -s out/data.bin data.bin || { echo "$label: wrong output" >&2; exit 1; }
    rows+=("$(printf '%-7s %-24s %8.3f s %9.1f MB/s' "$archive" "$label" "$mean" \
        "$(python3 -c "print($bytes / $mean / 1e6)")")")
}
measure "velmora-cli extract" lh5 "$cli extract lh5.lzh -d out"
measure "lhasa" lh5 "lhasa -xqfw=out lh5.lzh"
measure "7zz" lh5 "7zz x -y -oout lh5.lzh"
measure "velmora-cli extract" lh1 "$cli extract lh1.lzh -d out"
measure "lhasa" lh1 "lhasa -xqfw=out lh1.lzh"

echo
echo "$((bytes / 1024 / 1024)) MiB expanded; lh5.lzh $(stat -c %s lh5.lzh) bytes, lh1.lzh $(stat -c %s lh1.lzh) bytes"
printf '%-7s %-24s %10s %14s\n' method command "mean time" throughput
printf '%s\n' "${rows[@]}"
for method in lh5 lh1; do
    rm -rf out
    /usr/bin/time -f "%M" -o mem.txt "$cli" extract $method.lzh -d out >/dev/null
    echo "peak memory of velmora-cli extract ($method): $(cat mem.txt) KB"
done
