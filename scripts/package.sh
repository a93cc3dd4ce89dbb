#!/usr/bin/env bash
# Builds the two Debian packages into the folder named by OUT (default build/package):
# ostrivane-cli_VERSION_ARCH.deb (the command line, no Tcl/Tk) and ostrivane_VERSION_ARCH.deb
# (the window). A Release build with Debian's hardening flags and without tests, installed
# under /usr with stripped programs and packed by cpack, Depends found by dpkg-shlibdeps; every
# time stamp is the latest changelog entry's (SOURCE_DATE_EPOCH), so that two builds give the
# same files. Installs the Debian packages it needs when any is missing (as root, or through
# sudo): those of scripts/deps.sh that building needs, and the packaging tools.
#   scripts/package.sh           build the packages
#   scripts/package.sh --check   also build them a second time and compare the files byte for
#                                byte, run lintian on each (any error or warning fails), then,
#                                as root, install both with dpkg -i, try both programs, the man
#                                pages and the desktop entry, and remove them again with dpkg -r
set -euo pipefail

fail() { echo "package.sh: $*" >&2; exit 1; }

check=no
case "${1:-}" in
  "") ;;
  --check) check=yes ;;
  *) fail "unknown argument '$1' (usage: scripts/package.sh [--check])" ;;
esac

repo=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m -- "${OUT:-$repo/build/package}")  # a relative OUT is relative to the caller
cd "$repo"

# shellcheck source=deps.sh
source scripts/deps.sh
PACKAGE_TOOLS=("${OSTRIVANE_RUN_PACKAGES[@]}" dpkg-dev file help2man gzip)
[ "$check" = yes ] && PACKAGE_TOOLS+=(lintian man-db desktop-file-utils)
install_packages "${PACKAGE_TOOLS[@]}" || fail "could not install the packages it needs"

as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo "$@"
  else
    fail "'$*' needs root, and neither root nor sudo is available"
  fi
}

# Every time stamp of the packages: the latest changelog entry's.
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l packaging/debian/changelog -S Timestamp)
export SOURCE_DATE_EPOCH
# Debian's own compiler and linker flags, with every hardening feature.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
arch=$(dpkg --print-architecture)

# Builds both packages in the build folder $1 and moves them to the folder $2. The folders'
# own paths are mapped away, so that they leave no trace in the programs.
build_packages() {
  local build=$1 into=$2
  # The last map that matches a path wins: the build folder, which lies inside the repository.
  local maps="-ffile-prefix-map=$repo=. -ffile-prefix-map=$repo/$build=build"
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DOSTRIVANE_BUILD_TESTS=OFF -DOSTRIVANE_DEBIAN_LAYOUT=ON \
    -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $cppflags $maps" \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $cppflags $maps" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null ||
    fail "configuring the package build failed"
  cmake --build "$build" -j"$(nproc)" >/dev/null || fail "the package build failed"
  version=$("$build/cli/ostrivane-cli" --version | cut -d' ' -f2)
  local logged
  logged=$(dpkg-parsechangelog -l packaging/debian/changelog -S Version)
  [ "$logged" = "$version" ] ||
    fail "the version is $version but the latest entry of packaging/debian/changelog is $logged; add an entry for $version"
  # The files' own times too: cpack packs what the install leaves.
  find "$build" -newermt "@$SOURCE_DATE_EPOCH" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} + \
    2>/dev/null || true
  rm -rf "$build/cpack"
  (cd "$build" && cpack -G DEB -B "$PWD/cpack" >cpack.log) ||
    { cat "$build/cpack.log" >&2; fail "cpack failed"; }
  mkdir -p "$into"
  local name
  for name in ostrivane-cli ostrivane; do
    local deb="${name}_${version}_${arch}.deb"
    [ -f "$build/cpack/$deb" ] || fail "cpack did not make $deb (see $build/cpack.log)"
    mv -f "$build/cpack/$deb" "$into/$deb"
  done
}

build_packages build/deb "$out"
debs=("$out/ostrivane-cli_${version}_${arch}.deb" "$out/ostrivane_${version}_${arch}.deb")
echo "package.sh: wrote ${debs[*]}"
[ "$check" = yes ] || exit 0

# A second build from scratch gives the same files, byte for byte.
rm -rf build/deb-again
build_packages build/deb-again build/deb-again/out
for deb in "${debs[@]}"; do
  cmp -s "$deb" "build/deb-again/out/$(basename "$deb")" ||
    fail "two builds of $(basename "$deb") differ"
done
echo "package.sh: a second build gave the same packages"

# lintian: errors and warnings fail.
for deb in "${debs[@]}"; do
  echo "package.sh: lintian $(basename "$deb")"
  lintian --fail-on error,warning "$deb" || fail "lintian found errors or warnings (above)"
done

# Install, use and remove the packages on this machine; refuses to touch an existing install.
[ "$(id -u)" -eq 0 ] || fail "the install check runs dpkg -i and dpkg -r: run it as root"
for name in ostrivane-cli ostrivane; do
  if dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q 'ok installed'; then
    fail "a package named $name is already installed; remove it (dpkg -r $name) to check"
  fi
done
files=$(for deb in "${debs[@]}"; do dpkg-deb --fsys-tarfile "$deb" | tar -t; done |
  sed -n 's|^\./|/|; /[^/]$/p')
[ -n "$files" ] || fail "the packages hold no files"
# The command line needs no Tcl/Tk.
if dpkg-deb -f "${debs[0]}" Depends | grep -q 'libt[ck]'; then
  fail "ostrivane-cli depends on Tcl/Tk: $(dpkg-deb -f "${debs[0]}" Depends)"
fi
installed=no
cleanup() {
  if [ "$installed" = yes ]; then dpkg -r ostrivane ostrivane-cli >/dev/null 2>&1 || true; fi
}
trap cleanup EXIT
problems=()
dpkg -i "${debs[@]}" || fail "dpkg -i failed"
installed=yes
for file in $files; do
  [ -e "$file" ] || problems+=("$file is missing after dpkg -i (excluded by dpkg's path-exclude?)")
done
[ "$(ostrivane-cli --version)" = "ostrivane-cli $version" ] ||
  problems+=("ostrivane-cli --version printed '$(ostrivane-cli --version 2>&1)'")
[ "$(env -u DISPLAY ostrivane --version)" = "ostrivane $version" ] ||
  problems+=("ostrivane --version printed '$(env -u DISPLAY ostrivane --version 2>&1)'")
for program in ostrivane-cli ostrivane; do
  LC_ALL=C MANWIDTH=80 man "$program" 2>&1 | grep -q -- '--version' ||
    problems+=("man $program does not show the page")
done
desktop-file-validate /usr/share/applications/ostrivane.desktop ||
  problems+=("desktop-file-validate rejects the installed desktop entry")
dpkg -r ostrivane ostrivane-cli || fail "dpkg -r failed"
installed=no
for file in $files; do
  [ -e "$file" ] && problems+=("$file is left after dpkg -r")
done
for name in ostrivane-cli ostrivane; do
  if dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q 'ok installed'; then
    problems+=("dpkg still lists $name as installed")
  fi
done
if [ ${#problems[@]} -gt 0 ]; then
  printf 'package.sh: %s\n' "${problems[@]}" >&2
  exit 1
fi
echo "package.sh: installed both packages, ran both programs and man, removed them: every file is gone"
