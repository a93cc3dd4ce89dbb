#!/usr/bin/env bash
# Builds Ostrivane for 64-bit Windows with MinGW-w64 in build/windows and, with --test, runs
# its tests there under Wine (in a Wine prefix of its own, build/windows/wine). So far the
# analysis (the tokenizer, the string finder and the escape rules) and its tests are built
# for Windows; the file layer, the command line and the window are not ported yet.
# When OSTRIVANE_TCLTK_SOURCES names a folder holding tcl8.6.N-src.tar.xz and tk8.6.N-src.tar.xz
# (or .tar.gz), Tcl and Tk are built for Windows from them into build/windows/tcltk, once for
# each pair of archives (their SHA-256 sums name the build kept there).
#   scripts/windows.sh [--test]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh

fail() { echo "windows.sh: $*" >&2; exit 1; }

run_tests=false
case "${1:-}" in
  --test) run_tests=true ;;
  "") ;;
  *) fail "usage: scripts/windows.sh [--test]" ;;
esac

install_windows_packages || fail "installing packages failed"

build=build/windows
mkdir -p "$build"

# Tcl and Tk for Windows from the archives in $1 into $build/tcltk/prefix, unless the archives
# are those of the build already there.
build_tcltk() {
  local sources=$1 tcl_archive tk_archive
  tcl_archive=$(find "$sources" -maxdepth 1 -name 'tcl8.6.*-src.tar.*' | sort | tail -1)
  tk_archive=$(find "$sources" -maxdepth 1 -name 'tk8.6.*-src.tar.*' | sort | tail -1)
  [ -n "$tcl_archive" ] && [ -n "$tk_archive" ] ||
    fail "OSTRIVANE_TCLTK_SOURCES=$sources holds no tcl8.6.*-src.tar.* and tk8.6.*-src.tar.*"
  local tcltk="$PWD/$build/tcltk" stamp
  stamp=$(sha256sum "$tcl_archive" "$tk_archive" | cut -d' ' -f1 | tr '\n' ' ')
  if [ -f "$tcltk/built" ] && [ "$(cat "$tcltk/built")" = "$stamp" ]; then
    echo "windows.sh: Tcl/Tk for Windows: kept from an earlier build"
    return 0
  fi
  echo "windows.sh: building Tcl/Tk for Windows from $tcl_archive and $tk_archive"
  rm -rf "$tcltk"
  mkdir -p "$tcltk/src"
  tar -xf "$tcl_archive" -C "$tcltk/src" && tar -xf "$tk_archive" -C "$tcltk/src" ||
    fail "unpacking the Tcl/Tk archives failed"
  local tcl_win tk_win
  tcl_win=$(echo "$tcltk"/src/tcl8.6*/win)
  tk_win=$(echo "$tcltk"/src/tk8.6*/win)
  (cd "$tcl_win" && ./configure --host=x86_64-w64-mingw32 --enable-64bit \
    --prefix="$tcltk/prefix" && make -j"$(nproc)" && make install) >"$tcltk/tcl.log" 2>&1 ||
    fail "building Tcl for Windows failed (see $tcltk/tcl.log)"
  (cd "$tk_win" && ./configure --host=x86_64-w64-mingw32 --enable-64bit \
    --prefix="$tcltk/prefix" --with-tcl="$tcl_win" && make -j"$(nproc)" && make install) \
    >"$tcltk/tk.log" 2>&1 || fail "building Tk for Windows failed (see $tcltk/tk.log)"
  echo "$stamp" >"$tcltk/built"
}

if [ -n "${OSTRIVANE_TCLTK_SOURCES:-}" ]; then
  build_tcltk "$OSTRIVANE_TCLTK_SOURCES"
else
  echo "windows.sh: OSTRIVANE_TCLTK_SOURCES is not set: Tcl/Tk for Windows is not built"
fi

cmake -G Ninja -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DOSTRIVANE_BUILD_UI=OFF -DOSTRIVANE_WERROR=ON \
  -DOSTRIVANE_GTEST_SOURCE=/usr/src/googletest -DOSTRIVANE_QUICK_TEST_BUILD=ON >/dev/null ||
  fail "configuring the Windows build failed"
cmake --build "$build" -j"$(nproc)" || fail "the Windows build failed"
$run_tests || exit 0

export WINEPREFIX="$PWD/$build/wine"
mkdir -p "$WINEPREFIX"
trap '/usr/lib/wine/wineserver -k >/dev/null 2>&1 || true' EXIT
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" ||
  fail "some Windows tests failed under Wine (see above)"
