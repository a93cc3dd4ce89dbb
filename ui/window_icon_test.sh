#!/usr/bin/env bash
# The real program in a real window, with no icon file under LOCALAPPDATA: the window carries
# the project's icon in every compiled-in size (_NET_WM_ICON, the green r at a quarter across
# and three quarters down), and its WM_CLASS is the one the desktop entry's StartupWMClass
# names. Needs an X display (xvfb-run -a) and xdotool.
#   window_icon_test.sh PROGRAM X11_WINDOW_TOOL DESKTOP_ENTRY
set -uo pipefail
program=$1
tool=$2
desktop=$3
source "$(dirname "$0")/x_test_setup.sh"

LOCALAPPDATA="$work" "$program" >"$work/out" 2>"$work/err" &
pid=$!
wid=$(timeout 30 xdotool search --sync --onlyvisible --name '^Ostrivane v' | head -1)
[ -n "$wid" ] || fail "no Ostrivane window appeared"

expected="16x16 ff7cfc00
32x32 ff7cfc00
48x48 ff7cfc00
128x128 ff7cfc00"
icons=$("$tool" icons "$wid") || fail "cannot read _NET_WM_ICON"
[ "$icons" = "$expected" ] || fail "_NET_WM_ICON holds:
$icons
expected:
$expected"

wm_class=$("$tool" class "$wid") || fail "cannot read WM_CLASS"
startup=$(sed -n 's/^StartupWMClass=//p' "$desktop")
[ -n "$startup" ] || fail "$desktop has no StartupWMClass"
[ "${wm_class#* }" = "$startup" ] ||
  fail "WM_CLASS is '$wm_class'; the desktop entry's StartupWMClass is '$startup'"

"$tool" close "$wid" || fail "could not send WM_DELETE_WINDOW"
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
wait "$pid"
status=$?
pid=
[ "$status" -eq 0 ] || fail "the program ended with status $status"
echo "ok: the window has the project's icon ($(echo $icons | tr '\n' ' ')) and class ${wm_class#* }"
