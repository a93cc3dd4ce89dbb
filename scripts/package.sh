#!/usr/bin/env bash
# Builds the Debian package ostrivane_VERSION_ARCH.deb into the folder named by OUT (default
# build/package): a Release build with Debian's hardening flags and without tests, installed
# under /usr with stripped programs and packed by cpack, Depends found by dpkg-shlibdeps.
# Installs the Debian packages it needs when any is missing (as root, or through sudo).
#   scripts/package.sh           build the package
#   scripts/package.sh --check   also run lintian on it (any error fails), then, as root,
#                                install it with dpkg -i, try both programs, the man page and
#                                the desktop entry, and remove it again with dpkg -r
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

PACKAGE_TOOLS=(g++ cmake make pkgconf tcl8.6-dev tk8.6-dev dpkg-dev file help2man gzip)
[ "$check" = yes ] && PACKAGE_TOOLS+=(lintian man-db desktop-file-utils)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo "$@"
  else
    fail "'$*' needs root, and neither root nor sudo is available"
  fi
}

missing=()
for pkg in "${PACKAGE_TOOLS[@]}"; do
  dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing missing packages: ${missing[*]}"
  as_root apt-get update -qq || fail "apt-get update failed"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" || fail "could not install: ${missing[*]}"
fi

# Debian's own compiler and linker flags, with every hardening feature.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
build=build/deb
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DOSTRIVANE_BUILD_TESTS=OFF -DOSTRIVANE_DEBIAN_LAYOUT=ON \
  -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $cppflags" \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $cppflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null ||
  fail "configuring the package build failed"
cmake --build "$build" -j"$(nproc)" || fail "the package build failed"

version=$("$build/cli/ostrivane-cli" --version | cut -d' ' -f2)
logged=$(dpkg-parsechangelog -l packaging/debian/changelog -S Version)
[ "$logged" = "$version" ] ||
  fail "the version is $version but the latest entry of packaging/debian/changelog is $logged; add an entry for $version"

rm -rf "$build/cpack"
(cd "$build" && cpack -G DEB -B "$PWD/cpack" >cpack.log) ||
  { cat "$build/cpack.log" >&2; fail "cpack failed"; }
deb_name="ostrivane_${version}_$(dpkg --print-architecture).deb"
[ -f "$build/cpack/$deb_name" ] || fail "cpack did not make $deb_name (see $build/cpack.log)"
mkdir -p "$out"
mv -f "$build/cpack/$deb_name" "$out/$deb_name"
deb="$out/$deb_name"
echo "package.sh: wrote $deb"
[ "$check" = yes ] || exit 0

# lintian: errors fail; warnings are shown.
echo "package.sh: lintian $deb_name"
lintian --fail-on error "$deb" || fail "lintian found errors (above)"

# Install, use and remove the package on this machine; refuses to touch an existing install.
[ "$(id -u)" -eq 0 ] || fail "the install check runs dpkg -i and dpkg -r: run it as root"
if dpkg-query -W -f='${Status}' ostrivane 2>/dev/null | grep -q 'ok installed'; then
  fail "a package named ostrivane is already installed; remove it (dpkg -r ostrivane) to check"
fi
files=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -n 's|^\./|/|; /[^/]$/p')
[ -n "$files" ] || fail "$deb_name holds no files"
installed=no
cleanup() { [ "$installed" = yes ] && dpkg -r ostrivane >/dev/null 2>&1; }
trap cleanup EXIT
problems=()
dpkg -i "$deb" || fail "dpkg -i $deb_name failed"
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
dpkg -r ostrivane || fail "dpkg -r ostrivane failed"
installed=no
for file in $files; do
  [ -e "$file" ] && problems+=("$file is left after dpkg -r")
done
if dpkg-query -W -f='${Status}' ostrivane 2>/dev/null | grep -q 'ok installed'; then
  problems+=("dpkg still lists ostrivane as installed")
fi
if [ ${#problems[@]} -gt 0 ]; then
  printf 'package.sh: %s\n' "${problems[@]}" >&2
  exit 1
fi
echo "package.sh: installed $deb_name, ran both programs and man, removed it: every file is gone"
