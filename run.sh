#!/usr/bin/env bash
# Installs what is missing, builds, and converts the songs given
# (or the example song, or opens the window when a display is there).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cd "$here"
scripts/install-deps.sh build
cmake --preset release >/dev/null
# The programs (with render's own and zedra): the release preset leaves
# the tests and benchmarks to test.sh.
cmake --build --preset release
bin="$here/build/release"
cd - >/dev/null
if [ $# -gt 0 ]; then
  exec "$bin/cli/velmora-cli" convert "$@"
fi
if { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; } && [ -x "$bin/app/velmora" ]; then
  exec "$bin/app/velmora"
fi
song="$here/examples/velmora-theme.ym"
"$bin/cli/velmora-cli" convert --force "$song"
echo "MIDI file written to ${song%.ym}.mid"
