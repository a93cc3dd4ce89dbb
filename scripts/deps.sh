#!/usr/bin/env bash
# Installs the Debian packages that building, opening or testing Ostrivane needs, when any is
# missing. Sourced by run.sh (install_run_packages) and test.sh (install_test_packages);
# idempotent and quick when everything is there.
set -euo pipefail

# Building the two programs and opening the window (the command line reads pyproject.toml
# with toml++).
OSTRIVANE_RUN_PACKAGES=(g++ cmake make pkgconf tcl8.6-dev tk8.6-dev libtomlplusplus-dev)

# Building and running every test: clang and Ninja for the sanitized build, GoogleTest, a
# virtual X display and a window tool for the window's tests, clang's libFuzzer runtime for
# the fuzz targets, and the tools that some tests drive (patch applies a diff, git and
# pre-commit run a hook, acl and attr set the metadata a repair must keep; help2man makes the
# man pages, and man-db and desktop-file-utils check them and the desktop entry after an
# install; unicode-data's name aliases are compared with CPython's \N{...}; vim runs the
# README's quickfix recipe).
OSTRIVANE_TEST_PACKAGES=("${OSTRIVANE_RUN_PACKAGES[@]}" libgtest-dev xvfb xauth xdotool clang
  ninja-build patch git pre-commit acl attr help2man man-db desktop-file-utils clang-format
  unicode-data vim)

# Building for Windows with MinGW-w64 and running the result under Wine (scripts/windows.sh);
# googletest's sources are built with the same compiler, toml++'s headers are used as they
# are, make and xz build Tcl/Tk from their archives, and the window's test under Wine takes a
# virtual X display, xdotool and ImageMagick.
OSTRIVANE_WINDOWS_PACKAGES=(g++-mingw-w64-x86-64 gcc-mingw-w64-x86-64 wine64 googletest cmake
  ninja-build libtomlplusplus-dev make xz-utils xvfb xauth xdotool imagemagick)

# Installs the named packages that dpkg does not know as installed, as root or through sudo.
install_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing packages: ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
      sudo="sudo"
    else
      echo "error: packages missing (${missing[*]}) and neither root nor sudo is available" >&2
      return 1
    fi
  fi
  if ! $sudo apt-get update -qq; then
    echo "error: apt-get update failed" >&2
    return 1
  fi
  if ! $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
      "${missing[@]}"; then
    echo "error: could not install: ${missing[*]}" >&2
    return 1
  fi
}

install_windows_packages() {
  install_packages "${OSTRIVANE_WINDOWS_PACKAGES[@]}"
}

install_run_packages() {
  install_packages "${OSTRIVANE_RUN_PACKAGES[@]}"
}

# The test packages, then the libFuzzer runtime of whichever clang version is installed (its
# package name carries the version, so it is looked up rather than written here).
install_test_packages() {
  install_packages "${OSTRIVANE_TEST_PACKAGES[@]}" || return 1
  local fuzzer_lib
  fuzzer_lib="$(clang -print-file-name="libclang_rt.fuzzer-$(uname -m).a" 2>/dev/null || true)"
  if [ -z "$fuzzer_lib" ] || [ ! -e "$fuzzer_lib" ]; then
    local major
    major="$(clang -dumpversion | cut -d. -f1)"
    install_packages "libclang-rt-${major}-dev" || return 1
  fi
}
