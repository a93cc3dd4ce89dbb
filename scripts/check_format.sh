#!/usr/bin/env bash
# Fails when a C++ file of the project differs from what clang-format makes of it
# (.clang-format at the top). Exits 77 (skipped) when clang-format is missing.
#   scripts/check_format.sh [--fix]
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang-format >/dev/null; then
  echo "SKIPPED: clang-format is missing (apt-get install clang-format)"
  exit 77
fi
mapfile -d '' files < <(find analysis files cli ui tools tests bench fuzz \
  \( -name '*.cc' -o -name '*.h' \) -type f -print0 | sort -z)
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
if ! clang-format --dry-run --Werror "${files[@]}"; then
  echo "Some files are not formatted; scripts/check_format.sh --fix formats them." >&2
  exit 1
fi
echo "${#files[@]} files formatted as .clang-format says"
