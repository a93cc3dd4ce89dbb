#!/usr/bin/env bash
# The Windows command line under Wine on a folder of CR LF files: the rows name the files with
# '\', fix repairs them byte for byte with .bak backups, and fix - keeps CR LF on standard
# output; these are the Linux program's rows and bytes for the same folder.
set -euo pipefail
cli=$(realpath "$1")
wine_run=$(realpath "$(dirname "$0")/../scripts/wine_run.sh")
run() { "$wine_run" "$cli" "$@"; }
work=$(mktemp -d -t ostrivane-cli.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p tree/pkg tree/build
printf 'def f():\r\n    """\\d+"""\r\n    return 1\r\n' >tree/pkg/m.py
printf 'x = """\\q"""\r\ny = """ok\\n"""\r\n' >tree/pkg/n.py
printf 'u = u"""\\d"""\r\n' >"tree/pkg/$(printf '\360\235\224\230').py"
cp tree/pkg/m.py tree/build/skipped.py
cp -r tree original

fail() { echo "windows_cli_test: $*" >&2; exit 1; }
expect() {  # expect NAME EXPECTED ACTUAL
  [ "$2" = "$3" ] || fail "$1: expected
$2
got
$3"
}

status=0
rows=$(run scan tree 2>summary) || status=$?
expect "scan status" 1 "$status"
expect rows 'tree\pkg\m.py:2:5: fixable: Only invalid/unrecognized escapes found; r prefix can be added.
tree\pkg\n.py:1:5: fixable: Only invalid/unrecognized escapes found; r prefix can be added.
tree\pkg\n.py:2:5: review: Contains valid escapes such as \n, \t, \\, \xNN, \uNNNN, or \UNNNNNNNN.
tree\pkg\'$'\360\235\224\230''.py:1:6: fixable: Only invalid/unrecognized escapes found; u prefix can be replaced with r in Python 3.' "$rows"
expect summary 'Scanned 3 file(s) | 3 fixable | 1 review | 0 error(s)' "$(cat summary)"

expect "rows with --jobs 2" "$rows" "$(run scan --jobs 2 tree 2>/dev/null)"

status=0
run fix tree >/dev/null 2>&1 || status=$?
expect "fix status" 0 "$status"
cmp tree/pkg/m.py <(printf 'def f():\r\n    r"""\\d+"""\r\n    return 1\r\n') || fail "m.py not repaired byte for byte"
cmp tree/pkg/n.py <(printf 'x = r"""\\q"""\r\ny = """ok\\n"""\r\n') || fail "n.py not repaired byte for byte"
cmp "tree/pkg/$(printf '\360\235\224\230').py" <(printf 'u = r"""\\d"""\r\n') || fail "the non-BMP name not repaired"
for f in m.py n.py "$(printf '\360\235\224\230').py"; do
  cmp "tree/pkg/$f.bak" "original/pkg/$f" || fail "$f.bak does not hold the bytes as read"
done
cmp tree/build/skipped.py original/build/skipped.py || fail "a file in build was changed"
[ -z "$(find tree -name '*.tmp' -o -name '*recovery*')" ] || fail "temporary files were left"

# A file named by itself, from its own folder.
cp original/pkg/m.py alone.py
run fix alone.py 2>/dev/null
cmp alone.py tree/pkg/m.py && cmp alone.py.bak original/pkg/m.py || fail "fix of a file by its name"

run fix - <original/pkg/m.py >stdout 2>/dev/null
cmp stdout tree/pkg/m.py || fail "fix - did not write the repaired bytes unchanged"
echo "windows_cli_test: rows, repairs, backups and fix - as on Linux"
