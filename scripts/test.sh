#!/usr/bin/env bash
# Sets up, checks the style of the changed files, builds and runs every test:
# the optimised build with all labels (benchmarks print their figures, the
# layer rules are checked under the label "layout"), then the ASan/UBSan
# build without the benchmarks. Usage: scripts/test.sh [--no-sanitize] [ctest args...]
#
# The tests build in trees of their own, build-test/ (warnings are errors
# there) and build-asan/: build/ is the game scripts/run.sh plays, built with
# its own flags, and stays as it is.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sanitize=1
args=()
for a in "$@"; do
  case "$a" in
    --no-sanitize) sanitize=0 ;;
    *) args+=("$a") ;;
  esac
done

"$root/scripts/setup.sh"
"$root/scripts/check_format.sh"
# Every test runs with a time limit of its own, well above the longest one
# (the healing sessions with gcc take about 6 minutes, the golden searches
# under the sanitizers 7, the translator's benchmark about 12; the slow walks
# have 25 minutes), and a test that overruns it is stopped, named with its
# output and run once more: a test that hangs costs one limit, not the whole
# run. No test reads standard input.
"$root/scripts/build.sh" --dir "$root/build-test" --werror
(cd "$root/build-test" && ctest --output-on-failure -j "$(nproc)" -LE bench --timeout 1200 \
   --repeat after-timeout:2 "${args[@]}" </dev/null)
(cd "$root/build-test" && ctest --output-on-failure -L bench -V --timeout 1800 "${args[@]}" </dev/null |
   grep -vE '^[0-9]+: (Test command|Working Directory|Environment variables|Test timeout)')

if [ $sanitize = 1 ]; then
  "$root/scripts/build.sh" --sanitize --werror
  (cd "$root/build-asan" && ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0 UBSAN_OPTIONS=print_stacktrace=1 \
     ctest --output-on-failure -j "$(nproc)" -LE bench --timeout 900 --repeat after-timeout:2 "${args[@]}" </dev/null)
fi
echo "test: all passed"
