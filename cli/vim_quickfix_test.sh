#!/usr/bin/env bash
# The README's Vim recipe, run by the real Vim without a terminal: the quickfix list that
# `:make` fills from `ostrivane-cli scan` holds each row, and each lands on its literal's
# opening quote.
#
# Usage: vim_quickfix_test.sh OSTRIVANE_CLI. Exits 77 (skipped) when vim is not installed.
set -euo pipefail

cli=$(realpath "$1")
command -v vim >/dev/null 2>&1 || { echo "skipped: vim is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src" "$work/tests"
printf 'import re\nx = re.compile("\\d+")\n' >"$work/src/a.py"
printf 'def f():\n    y = f"""{x}\\s"""\n' >"$work/tests/a.py"

cd "$work"
# The recipe: makeprg and errorformat as the README gives them.
vim -N -u NONE -i NONE -n -es \
  -c "set makeprg=${cli// /\\ }\\ scan\\ --all-strings\\ --quiet\\ ." \
  -c 'set errorformat=%f:%l:%c:\ %m' \
  -c 'silent make' \
  -c 'let rows = []' \
  -c 'for item in getqflist() | call add(rows, bufname(item.bufnr) . ":" . item.lnum . ":" . item.col . ":" . readfile(bufname(item.bufnr))[item.lnum - 1][item.col - 1]) | endfor' \
  -c 'call writefile(rows, "quickfix.txt")' \
  -c 'qa!' >/dev/null 2>&1 || true

expected=$'src/a.py:2:16:"\ntests/a.py:2:10:"'
got=$(cat quickfix.txt 2>/dev/null || true)
if [ "$got" != "$expected" ]; then
  echo "FAIL the quickfix list is not on the opening quotes"
  echo "expected:"; echo "$expected"
  echo "got:"; echo "$got"
  exit 1
fi
echo "quickfix: 2 rows, each on its opening quote"
