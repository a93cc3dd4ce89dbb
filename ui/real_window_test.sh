#!/usr/bin/env bash
# The real program in a real window: find it by its title, type a folder into the field, press
# Scan, check that coloured rows appear, sort by Status (first row green, then red), close it through the window manager protocol
# (WM_DELETE_WINDOW) and expect exit status 0. Needs an X display (xvfb-run -a) and xdotool.
set -uo pipefail
program=$1
tool=$2
source "$(dirname "$0")/x_test_setup.sh"
mkdir -p "$work/sample dir/pkg"
printf 'def f():\n    """Matches \\d."""\n' >"$work/sample dir/fixable.py"
printf 'pattern = b"""\\d+"""\n' >"$work/sample dir/pkg/review.py"
printf 'first = b"""\\w"""\n' >"$work/sample dir/a_review.py"  # first in scan order
ln -s missing.py "$work/sample dir/unreadable.py"

"$program" >"$work/out" 2>"$work/err" &
pid=$!
wid=$(timeout 30 xdotool search --sync --onlyvisible --name '^Ostrivane v2\.0 - Quellmoor$' | head -1)
[ -n "$wid" ] || fail "no window titled 'Ostrivane v2.0 - Quellmoor' appeared"

count() { "$tool" count "$wid" "$1"; }
wait_for_colour() {  # wait_for_colour RRGGBB: some pixels of that colour within 10 s
  for _ in $(seq 100); do
    [ "$(count "$1")" -gt 0 ] && return 0
    sleep 0.1
  done
  return 1
}
wait_for_colour 202020 || fail "the window was not drawn"
[ "$(count 7CFC00)" -eq 0 ] || fail "green rows before any scan"

# No window manager: the window sits at 0,0 with the layout of a 940x540 window.
xdotool mousemove --window "$wid" 400 23 click 1   # the folder field
xdotool type --delay 5 "$work/sample dir"
xdotool mousemove --window "$wid" 845 66 click 1   # Scan

wait_for_colour 7CFC00 || fail "no fixable (green) row after Scan"
wait_for_colour FFA500 || fail "no review (orange) row after Scan"
wait_for_colour FF6347 || fail "no read-error (red) row after Scan"
if xdotool search --name '^Belvarin$' >/dev/null 2>&1; then
  fail "a message box appeared: the typed folder was not accepted"
fi

# The first row of the table (below the headings), and the Status heading.
first_row() { "$tool" count "$wid" "$1" 12 124 900 20; }
wait_for_first_row() {  # wait_for_first_row RRGGBB: the first row shows that colour within 10 s
  for _ in $(seq 100); do
    [ "$(first_row "$1")" -gt 0 ] && return 0
    sleep 0.1
  done
  return 1
}
[ "$(first_row FFA500)" -gt 0 ] || fail "the first row in scan order is not the review row"
xdotool mousemove --window "$wid" 583 108 click 1   # Status: fixable first
wait_for_first_row 7CFC00 || fail "sorted by Status, the first row is not green"
[ "$(first_row FFA500)" -eq 0 ] || fail "sorted by Status, the first row is still orange"
xdotool mousemove --window "$wid" 583 108 click 1   # again: read-error first
wait_for_first_row FF6347 || fail "sorted by Status in reverse, the first row is not red"
xdotool mousemove --window "$wid" 600 620           # the pointer off the table

"$tool" close "$wid" || fail "could not send WM_DELETE_WINDOW"
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the program did not end after WM_DELETE_WINDOW"
wait "$pid"
status=$?
pid=
[ "$status" -eq 0 ] || fail "the program ended with status $status"
grep -q "ERROR" "$work/err" && fail "the program reported an error"
echo "ok: scanned and sorted in the real window and closed with status 0"
