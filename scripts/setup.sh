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
  # building SQLite from Debian's source package (the amalgamation is generated with tclsh)
  dpkg-dev tcl
  # tests, benchmarks, fuzzing
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # cyclictest, to compare the host machine's wake-up latency with the paced audio host's
  rt-tests
  # running headless
  xvfb xauth dbus libgl1-mesa-dri
  # making test media
  ffmpeg sox libsox-fmt-all flac vorbis-tools lame
  # checking rendered pitch by hand against an independent estimator
  aubio-tools
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all ${#PACKAGES[@]} packages present"
else
  echo "setup: installing ${#missing[@]} packages: ${missing[*]}"
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# SQLite as the unit has it. Debian's library allows only 10 attached databases; the unit's
# allows 62 and differs in other options, so the build compiles SQLite itself (the options are
# set in Libraries/private/Quorin/Librarian/CMakeLists.txt). The amalgamation is generated once
# per machine from Debian's own source package and kept under /var/cache/vantor/sqlite.
SQLITE_CACHE=/var/cache/vantor/sqlite
if [ -f "$SQLITE_CACHE/sqlite3.c" ] && [ -f "$SQLITE_CACHE/sqlite3.h" ]; then
  echo "setup: SQLite amalgamation present ($(cat "$SQLITE_CACHE/VERSION" 2>/dev/null))"
else
  echo "setup: generating the SQLite amalgamation from Debian's source package"
  # Source entries mirror the machine's own binary entries, so the sources come from wherever
  # its packages come from.
  SRC_LIST=/etc/apt/sources.list.d/vantor-deb-src.sources
  SRC_LIST_LEGACY=/etc/apt/sources.list.d/vantor-deb-src.list
  if [ ! -f "$SRC_LIST" ] && [ ! -f "$SRC_LIST_LEGACY" ]; then
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] && [ "$f" != "$SRC_LIST" ] || continue
      awk 'BEGIN { RS = ""; ORS = "\n\n" } /(^|\n)Types:[^\n]*deb([ \t]|\n|$)/ && !/Enabled: *no/ {
             sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f"
    done | $SUDO tee "$SRC_LIST" >/dev/null
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
      [ -f "$f" ] && [ "$f" != "$SRC_LIST_LEGACY" ] || continue
      sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f"
    done | $SUDO tee "$SRC_LIST_LEGACY" >/dev/null
  fi
  $SUDO apt-get update -qq
  work=$(mktemp -d)
  chmod 755 "$work" # apt fetches as its own user
  trap 'rm -rf "$work"' EXIT
  (
    cd "$work"
    apt-get source -qq sqlite3 >/dev/null
    srcdir=$(find . -maxdepth 1 -type d -name 'sqlite3-*' | head -n 1)
    cd "$srcdir"
    mkdir bld && cd bld
    ../configure --quiet >/dev/null
    make -s sqlite3.c >/dev/null
    $SUDO mkdir -p "$SQLITE_CACHE.new"
    $SUDO cp sqlite3.c sqlite3.h sqlite3ext.h "$SQLITE_CACHE.new/"
    basename "$(cd .. && pwd)" | $SUDO tee "$SQLITE_CACHE.new/VERSION" >/dev/null
  )
  $SUDO rm -rf "$SQLITE_CACHE"
  $SUDO mv "$SQLITE_CACHE.new" "$SQLITE_CACHE"
  echo "setup: SQLite amalgamation ready in $SQLITE_CACHE"
fi
