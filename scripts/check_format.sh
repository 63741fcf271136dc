#!/usr/bin/env bash
# Checks the changed C and C++ files against .clang-format: the files changed
# since the merge base with origin/main (committed or not, and new files not
# yet added), or, without origin/main, those changed since the commit before
# the last one. generated/ holds the translator's output and is left out.
# Usage: scripts/check_format.sh [--fix]   (--fix formats the files instead)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
fix=0
[ "${1:-}" = "--fix" ] && fix=1

if ! git -C "$root" rev-parse --git-dir >/dev/null 2>&1; then
  echo "check_format: not a git checkout; nothing to compare against, skipped"
  exit 0
fi
if base=$(git -C "$root" merge-base HEAD origin/main 2>/dev/null); then
  since="the merge base with origin/main"
elif base=$(git -C "$root" rev-parse --verify -q HEAD~1); then
  since="the commit before the last one"
else
  base=$(git -C "$root" hash-object -t tree /dev/null)  # the empty tree: everything counts
  since="the start"
fi

files=()
while IFS= read -r f; do
  case "$f" in
    generated/*) ;;
    *.c | *.cc | *.cpp | *.h | *.hpp) [ -f "$root/$f" ] && files+=("$f") ;;
  esac
done < <(cd "$root" && { git diff --name-only --diff-filter=d "$base" --; git ls-files --others --exclude-standard; } | sort -u)

if [ ${#files[@]} -eq 0 ]; then
  echo "check_format: no C or C++ file changed since $since"
  exit 0
fi
cd "$root"
if [ $fix = 1 ]; then
  clang-format -i "${files[@]}"
  echo "check_format: formatted ${#files[@]} file(s) changed since $since"
  exit 0
fi
if ! clang-format --dry-run -Werror "${files[@]}"; then
  echo "check_format: the files above differ from .clang-format (scripts/check_format.sh --fix formats them)" >&2
  exit 1
fi
echo "check_format: ${#files[@]} file(s) changed since $since follow .clang-format"
