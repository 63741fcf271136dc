#!/usr/bin/env bash
# Sets up, builds and runs the game, halvex.
#
#   scripts/run.sh                   the default build's title: the project's
#                                    test cartridge and test BIOS
#   scripts/run.sh --dumps ROM BIOS  your own dumps: translated into
#                                    generated/ (routines, dispatch tables and
#                                    the title's data), the game rebuilt and
#                                    run on them; what earlier plays kept in
#                                    build/misses/ is translated too
#   scripts/run.sh --keep-misses     the session keeps the entries the
#                                    translation missed (its miss proposal)
#                                    and its keys in build/misses/, for the
#                                    next --dumps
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
keep_misses=0
misses="$build/misses"
extra=()
while [ $# -gt 0 ]; do
  case "$1" in
    --dumps)
      [ $# -ge 3 ] || { echo "run: --dumps needs a ROM and a BIOS" >&2; exit 2; }
      rom=$(realpath "$2"); bios=$(realpath "$3"); dumps=1; shift 3 ;;
    --keep-misses) keep_misses=1; shift ;;
    --) shift; extra=("$@"); break ;;
    *) echo "run: unknown option $1 (halvex options go after --)" >&2; exit 2 ;;
  esac
done

"$root/scripts/setup.sh"
if [ $dumps = 1 ]; then
  # The offline translation of the two images: the routines and dispatch
  # tables the game links, and the title's data (the digests the game
  # accepts). Code the cartridge copies into work RAM and runs there is
  # found by running it a few seconds first (with the keys of each play
  # kept by --keep-misses, as long as that play), and translated with the
  # rest, with the entries those plays missed. The configure step in
  # build.sh picks the new files up.
  cmake -S "$root" -B "$build" -G Ninja >/dev/null
  cmake --build "$build" --target halvex-translate
  seeds=()
  if [ -d "$misses" ]; then
    seeds=(--misses "$misses")
    for keys in "$misses"/*.keys; do
      if [ -f "$keys" ]; then seeds+=(--keys "$keys"); fi
    done
  fi
  "$build/tools/halvex-translate" --rom "$rom" --bios "$bios" --out "$root/generated" --find-code-copies \
    "${seeds[@]}"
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
if [ $keep_misses = 1 ]; then
  # The session records its keys, and its exit report writes its miss
  # proposal (the entries the interpreter bridge ran because the
  # translation lacked them) and its coverage summary, here, one set per
  # session.
  mkdir -p "$misses"
  stamp=$(date +%Y%m%d-%H%M%S)-$$
  export HALVEX_DEBUG_DUMPS=1
  export HALVEX_INPUT_RECORD="$misses/session-$stamp.keys"
  export HALVEX_MISS_FRAG="$misses/session-$stamp.toml.frag"
  export HALVEX_COVERAGE_JSON="$misses/session-$stamp.json"
fi
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  # Without options this is the start of a double-click: the launcher, then
  # the game in its window.
  exec "$build/halvex" "${extra[@]}"
fi
exec "$build/halvex" --no-window --frames 600 --dump-png "$build/halvex.png" "${extra[@]}"
