#!/usr/bin/env bash
# The full recorded-sound check of the preview (tests/sound_check.py): 25 s
# of playing through a private PulseAudio server while two busy processes
# load the machine, switches, a pause, a setting change, a mute, and the
# sound server killed while playing. Uses a real song of the corpus when
# ../shared is there. Builds the asan preset's programs it needs.
# Usage: scripts/sound-check.sh [SONG]   (the report goes to build/sound-check.txt)
set -euo pipefail
cd "$(dirname "$0")/.."
song="${1:-}"
if [ -z "$song" ]; then
  for candidate in {..,../..}/shared/corpus/ym/ym5_{jess2_drums_attr5,crikey_hidden_drums}.ym; do
    [ -f "$candidate" ] && { song="$candidate"; break; }
  done
fi
if [ -z "$song" ]; then
  echo "no corpus song (../shared/corpus/ym): the example song plays, which ends after 20 s" >&2
  song=examples/velmora-theme.ym
fi
cmake --preset asan >/dev/null
cmake --build --preset asan --target preview_sound_player velmora-cli
python="$(command -v /usr/bin/python3 || command -v python3)"
"$python" tests/sound_check.py build/asan/tests/preview_sound_player build/asan/cli/velmora-cli "$song" full \
  build/sound-check.txt
