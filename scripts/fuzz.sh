#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs one: scripts/fuzz.sh <name> [libFuzzer options].
# Without a name it lists the targets. New inputs go to build/fuzz/corpus/<name>.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DVANTOR_FUZZ=ON -DVANTOR_SANITIZE=ON -DVANTOR_TESTS=OFF
cmake --build build/fuzz -j "$(nproc)"
if [ $# -eq 0 ]; then
  ls build/fuzz/fuzz | sed -n 's/_fuzzer$//p'
  exit 0
fi
name=$1; shift
seed=$(find . -path ./build -prune -o -type d -path "*/fuzz/corpus/$name" -print | head -1)
mkdir -p "build/fuzz/corpus/$name"
exec "build/fuzz/fuzz/${name}_fuzzer" "build/fuzz/corpus/$name" ${seed:+"$seed"} "$@"
