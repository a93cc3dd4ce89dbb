# Shared opening of the scripts that test the real program in a real window, sourced after
# they have set program and tool: fail (prints the program's stderr), the checks for xdotool
# and an X display, a fresh folder $work, and on exit the program ($pid, once started)
# stopped and the folder removed.
fail() { echo "FAIL: $*"; [ -s "$work/err" ] && cat "$work/err"; exit 1; }

command -v xdotool >/dev/null || { echo "FAIL: xdotool is needed (scripts/deps.sh installs it)"; exit 1; }
[ -n "${DISPLAY:-}" ] || { echo "FAIL: no DISPLAY; run under xvfb-run -a"; exit 1; }

work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
