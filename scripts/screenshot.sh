#!/usr/bin/env bash
# Draws the README's pictures under Xvfb: the main window with the test song
# at 1x and 2x (docs/screenshot.png, docs/screenshot-2x.png), the about box
# (docs/about.png) and the preview of a real song of the corpus, song timing
# on (docs/preview.png; the test song where ../shared is missing). With
# PulseAudio installed a private server with a null sink plays the preview,
# so that the picture shows it playing.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (Debian package xvfb)" >&2; exit 1; }
build=build/screenshot
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target window_screenshot -j2
mkdir -p docs
song=tests/data/gui/theme.ym
preview_song="$song"
for candidate in {..,../..}/shared/corpus/ym/ym5_jess2_drums_attr5.ym; do
  [ -f "$candidate" ] && { preview_song="$candidate"; break; }
done

server=
if command -v pulseaudio >/dev/null && command -v pactl >/dev/null; then
  runtime="$(mktemp -d)"
  export XDG_RUNTIME_DIR="$runtime" PULSE_RUNTIME_PATH="$runtime/pulse" HOME="$runtime"
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --disable-shm=yes -L module-native-protocol-unix \
    -L "module-null-sink sink_name=screenshot" -L module-always-sink >/dev/null 2>&1 &
  server=$!
  trap 'kill "$server" 2>/dev/null; rm -rf "$runtime"' EXIT
  for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
fi

xvfb-run -a -s "-screen 0 1280x900x24" \
  "$build/tests/window_screenshot" "$song" docs/screenshot.png docs/about.png docs/preview.png "$preview_song"
QT_SCALE_FACTOR=2 xvfb-run -a -s "-screen 0 1280x900x24" \
  "$build/tests/window_screenshot" "$song" docs/screenshot-2x.png
echo "written: docs/screenshot.png docs/screenshot-2x.png docs/about.png docs/preview.png ($preview_song)"
