#!/usr/bin/env bash
# The Windows program in a real window under Wine: found by its title, a folder typed into the
# field and scanned with Return, a fixable row coloured green, closed with Alt+F4 (Wine's
# WM_CLOSE) and ending with status 0. Needs an X display (xvfb-run -a), xdotool and
# ImageMagick's import.
set -uo pipefail
program=$(realpath "$1")
wine_run=$(realpath "$(dirname "$0")/../scripts/wine_run.sh")
source "$(dirname "$0")/x_test_setup.sh"
command -v import >/dev/null || fail "ImageMagick's import is needed (scripts/deps.sh installs it)"

mkdir -p "$work/sample/pkg"
printf 'def f():\r\n    """Matches \\d."""\r\n' >"$work/sample/fixable.py"
printf 'pattern = b"""\\d+"""\r\n' >"$work/sample/pkg/review.py"

"$wine_run" "$program" >"$work/out" 2>"$work/err" &
pid=$!
wid=$(timeout 90 xdotool search --sync --onlyvisible --name '^Ostrivane v2\.0 - Quellmoor$' | head -1)
[ -n "$wid" ] || fail "no window titled 'Ostrivane v2.0 - Quellmoor' appeared"

count() {  # count RRGGBB: the pixels of that colour in the window
  import -window "$wid" png:- 2>/dev/null |
    convert - -fill black +opaque "#$1" -fill white -opaque "#$1" -format '%[fx:round(mean*w*h)]' info:
}
wait_for_colour() {  # wait_for_colour RRGGBB: some pixels of that colour within 30 s
  for _ in $(seq 60); do
    [ "$(count "$1")" -gt 0 ] && return 0
    sleep 0.5
  done
  return 1
}
wait_for_colour 202020 || fail "the window was not drawn"
[ "$(count 7CFC00)" -eq 0 ] || fail "green rows before any scan"

xdotool mousemove --window "$wid" 400 18 click 1  # the folder field
sleep 0.5
xdotool type --delay 20 "Z:${work//\//\\}\\sample"
xdotool key Return
wait_for_colour 7CFC00 || fail "no fixable (green) row after the scan"
wait_for_colour FFA500 || fail "no review (orange) row after the scan"

xdotool windowactivate "$wid" 2>/dev/null
xdotool key --window "$wid" alt+F4
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.2
done
kill -0 "$pid" 2>/dev/null && fail "the program did not end after Alt+F4"
wait "$pid"
status=$?
pid=
[ "$status" -eq 0 ] || fail "the program ended with status $status"
echo "ok: the Windows window scanned a typed folder, showed a green row and closed with status 0"
