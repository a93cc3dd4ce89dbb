#!/usr/bin/env bash
# Runs the Windows file tests' link case under Wine with a folder of Unix links, which Wine
# shows as Windows sees links: in/link.py leads to out/real.py, in/linked to the folder out.
set -euo pipefail
test_program=$1
fixture=$(mktemp -d -t ostrivane-links.XXXXXX)
trap 'rm -rf "$fixture"' EXIT
mkdir "$fixture/in" "$fixture/out"
printf 'def f():\r\n    """\\d+"""\r\n    return 1\r\n' >"$fixture/out/real.py"
ln -s "$fixture/out/real.py" "$fixture/in/link.py"
ln -s "$fixture/out" "$fixture/in/linked"
export OSTRIVANE_TEST_LINKS="Z:${fixture//\//\\}"
"$(dirname "$0")/../scripts/wine_run.sh" "$test_program" \
  --gtest_filter=WindowsFiles.ALinkLeadingOutOfTheFolderIsScannedButNotRepaired
grep -q '^def f' "$fixture/out/real.py" && [ ! -e "$fixture/in/link.py.bak" ]
