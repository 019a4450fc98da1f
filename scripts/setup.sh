#!/usr/bin/env bash
# Installs everything the build, the tests and the desktop simulation need, from Debian 12's
# packages only. Idempotent: when every package is present it returns after one dpkg query.
set -euo pipefail

PACKAGES=(
  # build tools
  build-essential cmake ninja-build ccache pkg-config git clang lld libclang-rt-14-dev
  # Qt 5.15 and the QML modules the skins import
  qtbase5-dev qtbase5-private-dev qtdeclarative5-dev qtdeclarative5-private-dev
  qtdeclarative5-dev-tools qtquickcontrols2-5-dev libqt5opengl5-dev libqt5svg5-dev
  qml-module-qtquick2 qml-module-qtquick-window2 qml-module-qtquick-controls2
  qml-module-qtquick-layouts qml-module-qtquick-virtualkeyboard qtvirtualkeyboard-plugin
  qml-module-qttest
  # libraries the system calls
  libboost-all-dev libkf5threadweaver-dev libsqlite3-dev sqlite3 libsqlitecpp-dev libtag1-dev
  libavcodec-dev libavformat-dev libavutil-dev libswresample-dev
  libflac-dev libflac++-dev libvorbis-dev libogg-dev libasound2-dev libudev-dev
  libssl-dev libcurl4-openssl-dev nlohmann-json3-dev libspdlog-dev libfmt-dev
  ableton-link-dev libasio-dev libhowardhinnant-date-dev librubberband-dev zlib1g-dev
  # tests, benchmarks, fuzzing
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # running headless
  xvfb xauth dbus
  # making test media
  ffmpeg sox libsox-fmt-all flac vorbis-tools lame
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all ${#PACKAGES[@]} packages present"
  exit 0
fi

echo "setup: installing ${#missing[@]} packages: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
