#!/usr/bin/env bash
# Builds Ostrivane for 64-bit Windows with MinGW-w64 in build/windows: the analysis, file and
# command-line libraries, ostrivane-cli.exe and their tests. When OSTRIVANE_TCLTK_SOURCES names
# a folder holding tcl8.6.N-src.tar.xz and tk8.6.N-src.tar.xz (or .tar.gz), Tcl and Tk are
# built for Windows from them, once for each pair of archives (kept in build/windows/tcltk and
# in the cache folder OSTRIVANE_TCLTK_CACHE, by default ~/.cache/ostrivane/tcltk, under the
# archives' SHA-256 sums), and so are ostrivane.exe and the zip to hand out,
# build/windows/ostrivane-VERSION-win64.zip. With --test the tests run there under Wine (in a
# Wine prefix of its own, build/windows/wine), the window's under a virtual X display.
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
  local tcltk="$PWD/$build/tcltk" stamp cached
  stamp=$(sha256sum "$tcl_archive" "$tk_archive" | cut -d' ' -f1 | tr '\n' ' ')
  if [ -f "$tcltk/built" ] && [ "$(cat "$tcltk/built")" = "$stamp" ]; then
    echo "windows.sh: Tcl/Tk for Windows: kept from an earlier build"
    return 0
  fi
  cached="${OSTRIVANE_TCLTK_CACHE:-$HOME/.cache/ostrivane/tcltk}/$(echo "$stamp" | sha256sum | cut -c1-16)"
  if [ -f "$cached/built" ] && [ "$(cat "$cached/built")" = "$stamp" ]; then
    echo "windows.sh: Tcl/Tk for Windows: taken from the cache $cached"
    rm -rf "$tcltk"
    mkdir -p "$tcltk"
    cp -a "$cached/prefix" "$tcltk/prefix" && cp "$cached/built" "$tcltk/built" && return 0
    fail "copying Tcl/Tk for Windows from $cached failed"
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
  # Kept for the next clean clone; a cache that cannot be written only costs time.
  if mkdir -p "$cached.tmp" && rm -rf "$cached.tmp/prefix" && cp -a "$tcltk/prefix" "$cached.tmp/" &&
    cp "$tcltk/built" "$cached.tmp/built"; then
    rm -rf "$cached" && mv "$cached.tmp" "$cached" || true
  fi
}

window=OFF
if [ -n "${OSTRIVANE_TCLTK_SOURCES:-}" ]; then
  build_tcltk "$OSTRIVANE_TCLTK_SOURCES"
  window=ON
else
  echo "windows.sh: OSTRIVANE_TCLTK_SOURCES is not set: Tcl/Tk for Windows, the window" \
    "(ostrivane.exe) and the zip are not built"
  rm -f "$build"/ostrivane-*-win64.zip  # one made earlier would not match this build
fi

cmake -G Ninja -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DOSTRIVANE_BUILD_UI=$window \
  -DOSTRIVANE_TCLTK_PREFIX="$PWD/$build/tcltk/prefix" -DOSTRIVANE_WERROR=ON \
  -DOSTRIVANE_GTEST_SOURCE=/usr/src/googletest -DOSTRIVANE_QUICK_TEST_BUILD=ON >/dev/null ||
  fail "configuring the Windows build failed"
cmake --build "$build" -j"$(nproc)" || fail "the Windows build failed"

# The zip: both programs, the Tcl/Tk DLLs and script libraries beside them, README and LICENSE,
# in a folder of their own.
if [ "$window" = ON ]; then
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
  name="ostrivane-$version-win64"
  stage="$build/zip/$name"
  rm -rf "$build/zip" "$build/$name.zip"
  mkdir -p "$stage/lib"
  cp "$build/ui/ostrivane.exe" "$build/cli/ostrivane-cli.exe" "$build"/ui/*.dll README.md \
    LICENSE "$stage/" && cp -r "$build/ui/lib/tcl8.6" "$build/ui/lib/tk8.6" "$stage/lib/" &&
    rm -rf "$stage/lib/tk8.6/demos" || fail "gathering the zip's files failed"
  (cd "$build/zip" && cmake -E tar cf "../$name.zip" --format=zip "$name") ||
    fail "writing $build/$name.zip failed"
  echo "windows.sh: wrote $build/$name.zip"
fi
$run_tests || exit 0

export WINEPREFIX="$PWD/$build/wine"
mkdir -p "$WINEPREFIX"
trap '/usr/lib/wine/wineserver -k >/dev/null 2>&1 || true' EXIT
# Runs a command on a virtual X display of its own with one Wine server, started with the
# prefix before the command: programs started at once in a fresh prefix race to start a server
# each, and Wine's desktop process must see the display the windows go to.
on_display_with_wine() {
  # shellcheck disable=SC2016
  xvfb-run -a bash -c '/usr/lib/wine/wineserver -p &&
    WINEDEBUG=-all /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1 && "$@"
    status=$?
    /usr/lib/wine/wineserver -k >/dev/null 2>&1
    exit $status' on_display_with_wine "$@"
}
on_display_with_wine ctest --test-dir "$build" --output-on-failure -j"$(nproc)" ||
  fail "some Windows tests failed under Wine (see above)"
echo "windows.sh: skipped here: the tests against CPython 3.12, which compare the Linux programs" \
  "with it"
# The zip unpacked elsewhere, under a name with a blank: both programs run from there, with the
# Tcl/Tk build they were made from out of the way (its DLLs name its folder as their default).
if [ "$window" = ON ]; then
  unpacked=$(mktemp -d -t ostrivane-zip.XXXXXX)
  prefix="$build/tcltk/prefix"
  mv "$prefix" "$prefix.hidden"
  trap '/usr/lib/wine/wineserver -k >/dev/null 2>&1 || true; rm -rf "$unpacked"
        [ -d "$prefix.hidden" ] && mv "$prefix.hidden" "$prefix"' EXIT
  mkdir "$unpacked/unpacked here"
  (cd "$unpacked/unpacked here" && cmake -E tar xf "$OLDPWD/$build/$name.zip") ||
    fail "unpacking $build/$name.zip failed"
  "$PWD/scripts/wine_run.sh" "$unpacked/unpacked here/$name/ostrivane-cli.exe" --version |
    grep -qx "ostrivane-cli $version" || fail "ostrivane-cli.exe from the zip did not run"
  /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
  on_display_with_wine ui/windows_window_test.sh "$unpacked/unpacked here/$name/ostrivane.exe" ||
    fail "ostrivane.exe from the zip failed its window test"
  mv "$prefix.hidden" "$prefix"
fi
