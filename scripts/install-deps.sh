#!/usr/bin/env bash
# Installs the Debian packages a job needs, skipping those already present.
# Usage: scripts/install-deps.sh build|test|lha-data
set -euo pipefail

build_pkgs=(cmake ninja-build g++ clang libgtest-dev libgmock-dev libbenchmark-dev
            qt6-base-dev qt6-multimedia-dev libgl-dev fonts-dejavu-core fonts-liberation fontconfig
            libfluidsynth-dev libsndfile1-dev)
# Oracles and data makers for the tests: real tools that no one here wrote.
test_pkgs=(python3 python3-mido python3-numpy midicsv timidity lhasa 7zip jlha-utils sox fluid-soundfont-gm
           g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine wine64 xauth xvfb
           lintian appstream desktop-file-utils shared-mime-info libglib2.0-bin dpkg-dev fakeroot
           pulseaudio pulseaudio-utils python3-numpy musescore3)
# What remakes the LHA test archives and runs bench/lha-throughput.sh
# (never needed by the tests, which use the committed archives).
lha_data_pkgs=(python3 lhasa 7zip jlha-utils libjlha-java default-jdk-headless hyperfine time)

case "${1:-build}" in
  build) wanted=("${build_pkgs[@]}") ;;
  test)  wanted=("${build_pkgs[@]}" "${test_pkgs[@]}") ;;
  lha-data) wanted=("${build_pkgs[@]}" "${lha_data_pkgs[@]}") ;;
  *) echo "usage: $0 build|test|lha-data" >&2; exit 2 ;;
esac

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages: ${missing[*]} (run as root, or install them)" >&2
  exit 1
fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
# With their recommends, as the tests were made with (Wine and Qt need some of them).
apt-get install -y -qq "${missing[@]}" >/dev/null
