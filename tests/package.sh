#!/usr/bin/env bash
# Makes the Debian package of a build folder with cpack, unpacks it into a
# throwaway root and runs velmora-cli from there, and has lintian check it.
# Everything happens in a temporary folder: nothing outside it changes.
# Exits 77 (skipped) when dpkg-dev or lintian is missing.
# Usage: tests/package.sh BUILD-FOLDER VERSION
set -euo pipefail

skip() { echo "SKIP: $*"; exit 77; }
build="$(realpath "$1")"
version="$2"
root="$(cd "$(dirname "$0")/.." && pwd)"
for tool in cpack dpkg-deb dpkg-shlibdeps lintian; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
passes=0
check() {
  if eval "$2"; then
    echo "ok   $1"; passes=$((passes + 1))
  else
    echo "FAIL $1"; failures=$((failures + 1))
  fi
}

# cpack stages the installation below its own output folder; only the list
# of installed files lands in the build folder, and goes again.
manifest="$build/install_manifest.txt"
[ -e "$manifest" ] && had_manifest=1 || had_manifest=0
status=0
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || status=$?
[ "$had_manifest" -eq 1 ] || rm -f "$manifest"
[ "$status" -eq 0 ] || { cat "$work/cpack.log"; exit 1; }
deb=$(echo "$work"/out/velmora_*.deb)
check "cpack made $(basename "$deb")" '[ -f "$deb" ]'

dpkg-deb -f "$deb" Version Depends Recommends >"$work/control"
cat "$work/control"
check "the version is the project's" 'grep -qx "Version: $version" "$work/control"'
check "shlibdeps found the C++ library" 'grep -q "^Depends:.*libstdc++6" "$work/control"'
check "a General MIDI SoundFont is recommended" 'grep -q "^Recommends: fluid-soundfont-gm" "$work/control"'
# The home page is a build setting (VELMORA_HOMEPAGE_URL); without one the
# package and its copyright file name none.
homepage="$(sed -n 's/^VELMORA_HOMEPAGE_URL:STRING=//p' "$build/CMakeCache.txt")"
check "the package's home page is the build's" '[ "$(dpkg-deb -f "$deb" Homepage)" = "$homepage" ]'

dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/files"
for file in /usr/bin/velmora-cli /usr/share/man/man1/velmora-cli.1.gz \
            /usr/share/doc/velmora/copyright /usr/share/doc/velmora/changelog.gz; do
  check "the package holds $file" 'grep -qx "$file" "$work/files"'
done
# The window, zedra and their files when this build made them.
[ -x "$build/app/velmora" ] && for file in /usr/bin/velmora /usr/share/man/man1/velmora.1.gz \
            /usr/share/applications/velmora.desktop /usr/share/metainfo/org.example.velmora.metainfo.xml \
            /usr/share/mime/packages/velmora.xml /usr/share/icons/hicolor/scalable/apps/velmora.svg \
            /usr/share/icons/hicolor/48x48/apps/velmora.png; do
  check "the package holds $file" 'grep -qx "$file" "$work/files"'
done
[ -x "$build/forwarder/zedra" ] && for file in /usr/bin/zedra /usr/share/man/man1/zedra.1.gz; do
  check "the package holds $file" 'grep -qx "$file" "$work/files"'
done
check "no test stand-in is installed" '! grep -q zedraui "$work/files"'
# render's program, where the build has render (the build folder lays it
# out as the installation does).
render_program=/usr/libexec/velmora/velmora-render
[ -x "$build/libexec/velmora/velmora-render" ] || render_program=
[ -n "$render_program" ] && check "the package holds $render_program" 'grep -qx "$render_program" "$work/files"'

# Unpacked, not installed: the programs run from the throwaway root.
dpkg-deb -x "$deb" "$work/root"
cli="$work/root/usr/bin/velmora-cli"
check "velmora-cli --version from the unpacked root" \
  '[ "$("$cli" --version)" = "velmora-cli $version" ]'
mkdir "$work/songs"
cp "$root/examples/velmora-theme.ym" "$root/tests/data/gui/packed.ym" "$work/songs/"
check "velmora-cli converts from the unpacked root" \
  '"$cli" convert -j 1 "$work/songs/velmora-theme.ym" "$work/songs/packed.ym" >/dev/null &&
   [ "$(head -c 4 "$work/songs/velmora-theme.mid")" = MThd ] && [ "$(head -c 4 "$work/songs/packed.mid")" = MThd ]'

[ -n "$render_program" ] && check "velmora-cli renders from the unpacked root" \
  '"$cli" render "$work/songs/packed.ym" >/dev/null && [ "$(head -c 4 "$work/songs/packed.wav")" = RIFF ]'

# Lintian: no errors. Warnings are listed in the README.
lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || true
cat "$work/lintian.log"
check "lintian reports no errors" '! grep -q "^E: " "$work/lintian.log"'

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
