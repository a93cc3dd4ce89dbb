#!/usr/bin/env bash
# Makes docs/screenshot.png: the window after a scan of a small sample project that has
# fixable, review and unreadable files, sorted by Status, with the window of one review row
# open. Needs xvfb-run, xdotool and imagemagick.
# Usage: ui/make_screenshot.sh BUILD/ui/ostrivane docs/screenshot.png
set -euo pipefail
program=$(realpath "$1")
output=$(realpath -m "$2")

work=$(mktemp -d -t ostrivane-demo.XXXXXX)
trap 'rm -rf "$work"' EXIT
sample=$work/sample_project
mkdir -p "$sample/app" "$sample/legacy" "$sample/tests"
cat >"$sample/app/__init__.py" <<'PY'
"""Helpers for \d-style patterns."""
PY
cat >"$sample/app/patterns.py" <<'PY'
DIGITS = """\d+"""
WORD = u"""\w+\s*"""
HEADER = b"""\x00\d"""
HELP = """First line\nsecond \d"""
RAW = r"""\d already raw"""


def explain():
    """Return the pattern for paths like C:\Users."""
    return f"""{DIGITS}\.txt"""
PY
cat >"$sample/legacy/old_parser.py" <<'PY'
def parse(text):
    return """unterminated \d
PY
cat >"$sample/tests/test_patterns.py" <<'PY'
def test_digits():
    """Checks \d against "42"."""
PY
ln -s ../gone.py "$sample/app/generated.py"

xvfb-run -a -s "-screen 0 1024x640x24" bash -s "$program" "$sample" "$work/screen.png" <<'SH'
program=$1; sample=$2; shot=$3
"$program" & pid=$!
wid=$(timeout 30 xdotool search --sync --onlyvisible --name '^Ostrivane v2\.0 - Quellmoor$' | head -1)
sleep 0.5
xdotool mousemove --window "$wid" 400 23 click 1
xdotool type --delay 5 "$sample"
xdotool key Return                                   # Return in the folder field scans
sleep 1
xdotool mousemove --window "$wid" 583 108 click 1    # the Status heading
sleep 0.5
xdotool mousemove --window "$wid" 200 302 click --repeat 2 --delay 80 1   # the 8th row: HELP
sleep 1
xdotool mousemove 1000 630   # move the pointer off the windows
sleep 0.5
import -window root "$shot"
kill "$pid"
SH
/usr/bin/convert "$work/screen.png" -crop 940x540+0+0 +repage "$output"
echo "wrote $output"
