#!/usr/bin/env bash
# Installs what is needed, builds every library and test with AddressSanitizer and
# UndefinedBehaviorSanitizer in build/ci, and runs every test. Exits non-zero when any fails.
set -euo pipefail
cd "$(dirname "$0")/.."

start=$(date +%s)
bash scripts/setup.sh
setup_done=$(date +%s)

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
jobs=$(nproc)
cmake -S . -B build/ci -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
  -DVANTOR_SANITIZE=ON
cmake --build build/ci -j "$jobs"
build_done=$(date +%s)

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export QT_QPA_PLATFORM=offscreen
status=0
ctest --test-dir build/ci --output-on-failure -j "$jobs" --timeout 600 "$@" || status=$?
tests_done=$(date +%s)

echo "timing: setup $((setup_done - start))s, build $((build_done - setup_done))s, tests $((tests_done - build_done))s"
exit $status
