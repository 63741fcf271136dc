#!/usr/bin/env bash
# Sets up, builds and runs the game, halvex.
#
#   scripts/run.sh                   the default build's title: the project's
#                                    test cartridge and test BIOS
#   scripts/run.sh --dumps ROM BIOS  your own dumps: translated into
#                                    generated/ (routines, dispatch tables and
#                                    the title's data), the game rebuilt and
#                                    run on them
#   scripts/run.sh ... -- ARGS       more options for halvex (halvex --help)
#
# With a display (DISPLAY or WAYLAND_DISPLAY set) the launcher opens first
# (its ROM and BIOS choice starts out as the title's two images) and PLAY
# starts the game in its window with sound and keyboard; HALVEX_NO_LAUNCHER=1
# or "-- --no-launcher" goes straight to the game. Without a display it runs
# 600 frames headless and writes the last picture to build/halvex.png. Either
# way the game saves in build/saves/ (see the README).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"

rom="$build/tests/fixtures/testcart.gba"
bios="$build/tests/fixtures/testbios.bin"
dumps=0
extra=()
while [ $# -gt 0 ]; do
  case "$1" in
    --dumps)
      [ $# -ge 3 ] || { echo "run: --dumps needs a ROM and a BIOS" >&2; exit 2; }
      rom=$(realpath "$2"); bios=$(realpath "$3"); dumps=1; shift 3 ;;
    --) shift; extra=("$@"); break ;;
    *) echo "run: unknown option $1 (halvex options go after --)" >&2; exit 2 ;;
  esac
done

"$root/scripts/setup.sh"
if [ $dumps = 1 ]; then
  # The offline translation of the two images: the routines and dispatch
  # tables the game links, and the title's data (the digests the game
  # accepts). Code the cartridge copies into work RAM and runs there is
  # found by running it a few seconds first, and translated with the rest.
  # The configure step in build.sh picks the new files up.
  cmake -S "$root" -B "$build" -G Ninja >/dev/null
  cmake --build "$build" --target halvex-translate
  "$build/tools/halvex-translate" --rom "$rom" --bios "$bios" --out "$root/generated" --find-code-copies
fi
"$root/scripts/build.sh"

# The game finds the ROM and BIOS in the sidecars beside it, as it does when
# started by hand: the title's images are written there unless they already
# name existing files (your own earlier choice), and always for --dumps. With
# no "--rom" the game keeps its save file beside it too, in build/saves/, the
# same file a bare start of build/halvex and the launcher's PLAY use.
for pair in "rom.cfg:$rom" "bios.cfg:$bios"; do
  sidecar="$build/${pair%%:*}"; file="${pair#*:}"
  current=$(head -n 1 "$sidecar" 2>/dev/null || true)
  if [ $dumps = 1 ] || [ -z "$current" ] || [ ! -f "$current" ]; then
    printf '%s\n' "$file" > "$sidecar.tmp" && mv "$sidecar.tmp" "$sidecar"
  fi
done
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  # Without options this is the start of a double-click: the launcher, then
  # the game in its window.
  exec "$build/halvex" "${extra[@]}"
fi
exec "$build/halvex" --no-window --frames 600 --dump-png "$build/halvex.png" "${extra[@]}"
