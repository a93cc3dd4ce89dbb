#!/usr/bin/env bash
# Without a usable X display the program prints one line on standard error that says what
# failed and that a display is needed, and exits with status 1.
set -uo pipefail
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

check() {  # check NAME COMMAND...
  local name=$1 status lines
  shift
  "$@" >"$work/out" 2>"$work/err"
  status=$?
  lines=$(wc -l <"$work/err")
  if [ "$status" -ne 1 ] || [ "$lines" -ne 1 ] || [ -s "$work/out" ] ||
      ! grep -q 'cannot open the window: .*display.*a graphical display is needed' "$work/err"; then
    echo "FAIL ($name): status $status, $lines line(s) on stderr:"
    cat "$work/err" "$work/out"
    failures=$((failures + 1))
  else
    echo "ok ($name): $(cat "$work/err")"
  fi
}

check "DISPLAY unset" env -u DISPLAY "$program"
check "no server at DISPLAY" env DISPLAY=:9876 "$program"
[ "$failures" -eq 0 ]
