#!/usr/bin/env bash
# Runs a Windows program under Wine, quietly, in the Wine prefix named by WINEPREFIX (made by
# scripts/windows.sh; a private one when it is not set). Used by ctest as the Windows build's
# emulator.
set -uo pipefail
if [ -z "${WINEPREFIX:-}" ]; then
  WINEPREFIX=$(mktemp -d -t ostrivane-wine.XXXXXX)
  export WINEPREFIX
  trap '/usr/lib/wine/wineserver -k >/dev/null 2>&1; rm -rf "$WINEPREFIX"' EXIT
fi
export WINEDEBUG=-all
/usr/lib/wine/wine64 "$@"
