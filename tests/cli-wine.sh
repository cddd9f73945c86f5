#!/usr/bin/env bash
# Runs velmora-cli, cross-built for 64-bit Windows, under Wine beside the
# native program: every case must print the same, exit the same and leave
# the same files (the MIDI bytes, the expanded entries), so that the
# Windows file layer is held to the behaviour the native tests check.
# File names with letters outside any ANSI code page go through the wide
# command line and the wide file calls. Exits 77 (skipped) when Wine or
# MinGW-w64 is missing.
# Usage: tests/cli-wine.sh NATIVE-VELMORA-CLI
set -euo pipefail

skip() { echo "SKIP: $*"; exit 77; }
root="$(cd "$(dirname "$0")/.." && pwd)"
native="$(realpath "$1")"

for tool in x86_64-w64-mingw32-g++-posix wine wineboot wineserver; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
[ -x "$wine64" ] || skip "wine64 is not installed"

# Only the programs under test: the 32-bit build and zedra have their own.
# The MIDI renderer is compiled (against the build machine's FluidSynth
# headers) where those are found, though Windows has no render.
cd "$root"
cmake --preset mingw64 >/dev/null
targets=(velmora-cli velmora-stop-signal-probe)
grep -q velmora_midi_renderer_compiles build/mingw64/build.ninja && targets+=(velmora_midi_renderer_compiles)
cmake --build --preset mingw64 --target "${targets[@]}" -j2 >/dev/null
exe="$root/build/mingw64/cli/velmora-cli.exe"
probe="$root/build/mingw64/tests/wine/velmora-stop-signal-probe.exe"

work=$(mktemp -d)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEARCH=win64
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml="
export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

echo "booting a Wine prefix"
wineboot -i >/dev/null 2>&1
wineserver -w || true

# The same songs and archives for each program, in a folder of its own.
data="$root/tests/data"
for side in native windows; do
  mkdir -p "$work/$side"
  cp "$root/examples/velmora-theme.ym" "$work/$side/theme.ym"
  cp "$root/examples/velmora-theme.ym" "$work/$side/Ünï ✓ 曲.ym"
  cp "$data/gui/packed.ym" "$work/$side/packed.ym"
  cp "$data/gui/packed.ym" "$work/$side/pâcked ✓.ym"
  cp "$data/gui/truncated.ym" "$data/gui/not-a-song.ym" "$work/$side/"
  cp "$data/lha/"*.lzh "$work/$side/"
  mkdir "$work/$side/out"
done

failures=0
passes=0
# Both programs print "\" where the native one prints "/"; Windows ends its
# lines with CR LF.
same_text() { tr '\\' '/' <"$1" | tr -d '\r' >"$1.n"; tr '\\' '/' <"$2" | tr -d '\r' >"$2.n"; cmp -s "$1.n" "$2.n"; }

# check NAME ARGS...: the same output, errors and exit status on both sides.
check() {
  local name="$1" n=0 w=0
  shift
  (cd "$work/native" && "$native" "$@" >"$work/n.out" 2>"$work/n.err") || n=$?
  (cd "$work/windows" && "$wine64" "$exe" "$@" >"$work/w.out" 2>"$work/w.err") || w=$?
  if [ "$n" -eq "$w" ] && same_text "$work/n.out" "$work/w.out" && same_text "$work/n.err" "$work/w.err"; then
    echo "ok   $name (exit $w)"; passes=$((passes + 1))
  else
    echo "FAIL $name"
    echo "  native  (exit $n): $(cat "$work/n.out" "$work/n.err")"
    echo "  windows (exit $w): $(cat "$work/w.out" "$work/w.err")"
    failures=$((failures + 1))
  fi
}

check "--version" --version
check "info: plain and packed songs" info theme.ym packed.ym
check "info: a name outside every code page" info "Ünï ✓ 曲.ym" "pâcked ✓.ym"
check "convert: plain and packed songs" convert -j 1 theme.ym "Ünï ✓ 曲.ym" "pâcked ✓.ym"
check "convert: settings, into a folder" convert --preset Orwyn --tempo 9 -d out -j 1 packed.ym theme.ym
check "convert: -o" convert --center 440.5 -o "out/ô ✓.mid" theme.ym
check "convert: an existing MIDI file is kept" convert theme.ym
check "convert: --force replaces it" convert --force --sensitivity 5 theme.ym
check "list" list lh5_level0.lzh lh1_level1_M.lzh lh5_level1_U.lzh rle_level0.lzh "pâcked ✓.ym"
check "extract: all entries" extract lh5_level1_U.lzh -d out
check "extract: matching entries" extract lh1_level0.lzh -d out/lh1 "*.txt"
check "extract: existing files are kept" extract lh5_level1_U.lzh -d out
check "extract: from a name outside every code page" extract "pâcked ✓.ym" -d out/packed
check "extract: into a folder outside every code page" extract lh5_level0.lzh -d "ô ✓ 曲" "dir\\*" "*.txt"
check "error: missing file" info missing.ym
check "error: not a song, a truncated song" convert -j 1 not-a-song.ym truncated.ym
check "error: missing archive" list missing.lzh
check "error: usage" convert --tempo 99 theme.ym
check "error: unknown command" play theme.ym

# render is not part of the Windows build, and says so.
w=0
(cd "$work/windows" && "$wine64" "$exe" render theme.ym >"$work/w.out" 2>"$work/w.err") || w=$?
if [ "$w" -eq 2 ] && grep -q "render is not part of this build (the Windows build has no FluidSynth" "$work/w.err" &&
   "$wine64" "$exe" --help | grep -q "render is not part of this build"; then
  echo "ok   render says it is not part of the Windows build"; passes=$((passes + 1))
else
  echo "FAIL render on Windows (exit $w): $(cat "$work/w.err")"; failures=$((failures + 1))
fi

# A second Ctrl-C removes the temporary file of an output in hand. Wine
# turns SIGINT into the console's Ctrl-C event for the program's handler
# (GenerateConsoleCtrlEvent has no console to reach under Wine); the
# probe holds a half-written safe output file in a folder outside every
# code page.
folder="$work/stop/ô ✓ 曲"
mkdir -p "$folder"
printf old >"$folder/song.mid"
"$wine64" "$probe" "$folder/song.mid" >"$work/probe.out" 2>&1 &
run=$!
wait_for_line() { for _ in $(seq 1000); do grep -q "$1" "$work/probe.out" && return 0; sleep 0.02; done; return 1; }
wait_for_line writing && kill -INT "$run" && wait_for_line "first interrupt noted" && kill -INT "$run" || true
wait "$run" || true
left=$(ls -A "$folder")
if grep -q "first interrupt noted" "$work/probe.out" && ! grep -q "still running" "$work/probe.out" &&
   [ "$left" = song.mid ] && [ "$(cat "$folder/song.mid")" = old ]; then
  echo "ok   a second Ctrl-C removes the temporary file"; passes=$((passes + 1))
else
  echo "FAIL second Ctrl-C: $(tr '\n' ' ' <"$work/probe.out"); left: $left"; failures=$((failures + 1))
fi

# What both left behind: the same MIDI files and entries, byte for byte.
if diff -r "$work/native" "$work/windows" >/dev/null; then
  echo "ok   the same files on both sides"; passes=$((passes + 1))
else
  echo "FAIL the files differ:"; diff -rq "$work/native" "$work/windows" || true
  failures=$((failures + 1))
fi
# The Windows program really wrote the names it was given.
for file in "Ünï ✓ 曲.mid" "pâcked ✓.mid" "out/ô ✓.mid"; do
  if [ -s "$work/windows/$file" ]; then
    echo "ok   wrote $file"; passes=$((passes + 1))
  else
    echo "FAIL no $file"; failures=$((failures + 1))
  fi
done

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
