#!/usr/bin/env bash
# Installs what is needed, builds Vantor and runs it in desktop simulation. The unit's folders
# live below $VANTOR_SIM_ROOT (default ~/.local/share/vantor-sim). Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build/sim -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/sim -j "$(nproc)"

root="${VANTOR_SIM_ROOT:-${XDG_DATA_HOME:-$HOME/.local/share}/vantor-sim}"
export VANTOR_SIM_ROOT="$root"
mkdir -p "$root/media/qx77-internal" "$root/sys/firmware/devicetree/base"
code_file="$root/sys/firmware/devicetree/base/belcora,product-code"
[ -f "$code_file" ] || printf 'KA41' > "$code_file"

if [ -x build/sim/bin/Vantor ]; then
  exec build/sim/bin/Vantor "$@"
fi
# The program itself is assembled by a later stage; until then run what exists: the tests.
echo "run: the Vantor program is not built yet; running the built libraries' tests instead"
QT_QPA_PLATFORM=offscreen ctest --test-dir build/sim --output-on-failure -j "$(nproc)"
