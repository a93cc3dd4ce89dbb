#!/usr/bin/env bash
# Installs the Debian packages that building and testing Ostrivane needs, when any is missing.
# Sourced by run.sh and test.sh; idempotent and quick when everything is there.
set -euo pipefail

OSTRIVANE_PACKAGES=(g++ cmake make pkgconf libgtest-dev libbenchmark-dev tcl8.6-dev tk8.6-dev
  xvfb xauth xdotool clang libclang-rt-14-dev help2man man-db desktop-file-utils)

install_missing_packages() {
  local missing=()
  local pkg
  for pkg in "${OSTRIVANE_PACKAGES[@]}"; do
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
