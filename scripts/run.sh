#!/usr/bin/env bash
# Sets up, builds and runs the program. For now the program is halvex-run,
# which runs a Game Boy Advance ROM on the ARMv4T interpreter over a small
# test bus and prints the registers. Arguments are passed to it; with none,
# it runs the public ARM CPU test ROM when ../shared/testroms is present.
# Usage: scripts/run.sh [--steps N] [--trace] [ROM]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/setup.sh"
"$root/scripts/build.sh"

runner="$root/build/tools/halvex-run"
if [ $# -gt 0 ]; then
  exec "$runner" "$@"
fi
default_rom="$root/../shared/testroms/jsmolka-gba-tests/arm/arm.gba"
if [ -f "$default_rom" ]; then
  exec "$runner" "$default_rom"
fi
"$runner" --help
echo "run: no ROM given and no test ROM found at $default_rom" >&2
exit 2
