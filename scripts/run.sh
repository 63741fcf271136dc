#!/usr/bin/env bash
# Sets up, builds and runs the game, halvex.
#
#   scripts/run.sh                   the default build's title: the project's
#                                    test cartridge and test BIOS
#   scripts/run.sh --dumps ROM BIOS  your own dumps: checked, translated into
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
# It builds what playing needs: the game, the tools it runs and, while
# generated/ holds no title, the test cartridge and test BIOS; the tests and
# benchmarks are scripts/test.sh's, in a build tree of their own.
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
      rom=$(realpath -m -- "$2"); bios=$(realpath -m -- "$3"); dumps=1; shift 3 ;;
    --keep-misses) keep_misses=1; shift ;;
    --) shift; extra=("$@"); break ;;
    *) echo "run: unknown option $1 (halvex options go after --)" >&2; exit 2 ;;
  esac
done

"$root/scripts/setup.sh"
if [ $dumps = 1 ]; then
  # The title's rule on the two dumps first (the ROM's size, header game
  # code and complement, the BIOS's size), by a small tool of its own: a
  # wrong dump is refused before anything is translated or the game rebuilt.
  "$root/scripts/build.sh" --target halvex-title-check
  if ! "$build/tools/halvex-title-check" --rom "$rom" --bios "$bios"; then
    echo "run: nothing was translated or rebuilt; generated/ is as it was" >&2
    exit 1
  fi
  # The offline translation of the two images: the routines and dispatch
  # tables the game links, and the title's data (the digests the game
  # accepts). Code the cartridge copies into work RAM and runs there is
  # found by running it a few seconds first (with the keys of each play
  # kept by --keep-misses, as long as that play), and translated with the
  # rest, with the entries those plays missed. The configure step in
  # build.sh picks the new files up.
  "$root/scripts/build.sh" --target halvex-translate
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
"$root/scripts/build.sh" --target halvex

# The game finds the ROM and BIOS in the sidecars beside it, as it does when
# started by hand. --dumps writes your two dumps there. Otherwise, while
# generated/ holds no title, the game built is the test cartridge's, which
# accepts exactly the test cartridge and test BIOS: a sidecar that names
# another file (your dumps, after the README's undo) is set back to them. A
# translated title's sidecars are yours and stay (the game says what is
# wrong with a file they name). With no "--rom" the game keeps its save file
# beside it, in build/saves/, the file a bare start of build/halvex and the
# launcher's PLAY use too.
test_title=0
[ -e "$root/generated/title_data.c" ] || test_title=1
for pair in "rom.cfg:$rom" "bios.cfg:$bios"; do
  sidecar="$build/${pair%%:*}"; file="${pair#*:}"
  current=$(head -n 1 "$sidecar" 2>/dev/null || true)
  if [ $dumps = 1 ]; then
    printf '%s\n' "$file" > "$sidecar.tmp" && mv "$sidecar.tmp" "$sidecar"
  elif [ $test_title = 1 ] && ! cmp -s -- "$current" "$file" 2>/dev/null; then
    if [ -n "$current" ]; then
      echo "run: ${sidecar#"$root"/} named $current, which this build (the test cartridge's) does not accept; it names $file again" >&2
    fi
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
