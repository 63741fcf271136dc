#!/usr/bin/env bash
# Sets up, builds and runs the program. Until the game's session driver
# exists, that is:
#   - with no arguments, halvex-testcart: the project's own test cartridge,
#     translated, played headless on the whole machine through the runtime;
#     it prints each program's result and writes the last picture to
#     build/testcart.png;
#   - with a ROM, halvex-run: that ROM on the ARMv4T interpreter over a small
#     test bus, until it settles in an idle self-branch.
# Usage: scripts/run.sh [--steps N] [--trace] [ROM]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/setup.sh"
"$root/scripts/build.sh"

if [ $# -gt 0 ]; then
  exec "$root/build/tools/halvex-run" "$@"
fi
exec "$root/build/tools/halvex-testcart" --png "$root/build/testcart.png"
