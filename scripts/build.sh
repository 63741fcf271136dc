#!/usr/bin/env bash
# Configures and builds one build tree: every target, or the ones named.
# Usage: scripts/build.sh [--sanitize | --tsan] [--werror] [--dir DIR] [--target T]...
# --werror makes the project's warnings errors (the test command and CI use it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/build"
extra=()
targets=()
werror=OFF
while [ $# -gt 0 ]; do
  case "$1" in
    --sanitize) dir="$root/build-asan"; extra+=(-DHALVEX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DHALVEX_BUILD_BENCH=OFF) ;;
    --tsan) dir="$root/build-tsan"; extra+=(-DHALVEX_TSAN=ON -DCMAKE_BUILD_TYPE=Debug -DHALVEX_BUILD_BENCH=OFF) ;;
    --werror) werror=ON ;;
    --dir) shift; dir="$1" ;;
    --target) shift; targets+=(--target "$1") ;;
    *) echo "build: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
cmake -S "$root" -B "$dir" -G Ninja -DHALVEX_WERROR=$werror "${extra[@]}" >/dev/null
cmake --build "$dir" --parallel "$(nproc)" "${targets[@]}"
