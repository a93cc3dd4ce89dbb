#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR and checks what lands there: exactly the
# expected files, a desktop entry that desktop-file-validate accepts, PNG icons of the size
# their folder names, man pages that man renders without warnings and that name every option
# of --help, and programs that print the build's version without a display.
#   install_test.sh BUILD_DIR VERSION with-window|cli-only
set -uo pipefail
build=$1
version=$2
parts=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

root="$work/root"
if ! DESTDIR="$root" cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "FAIL: cmake --install failed"
  exit 1
fi

# Each package (the command line, the window) has its own documents folder.
expected=(
  usr/bin/ostrivane-cli
  usr/share/doc/ostrivane-cli/LICENSE
  usr/share/doc/ostrivane-cli/README.md
  usr/share/man/man1/ostrivane-cli.1
)
if [ "$parts" = with-window ]; then
  expected+=(
    usr/bin/ostrivane
    usr/share/doc/ostrivane/LICENSE
    usr/share/doc/ostrivane/README.md
    usr/share/applications/ostrivane.desktop
    usr/share/icons/hicolor/16x16/apps/ostrivane.png
    usr/share/icons/hicolor/32x32/apps/ostrivane.png
    usr/share/icons/hicolor/48x48/apps/ostrivane.png
    usr/share/icons/hicolor/128x128/apps/ostrivane.png
    usr/share/icons/hicolor/256x256/apps/ostrivane.png
    usr/share/icons/hicolor/scalable/apps/ostrivane.svg
    usr/share/man/man1/ostrivane.1
  )
fi
(cd "$root" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort) >"$work/found"
printf '%s\n' "${expected[@]}" | LC_ALL=C sort >"$work/expected"
diff -u "$work/expected" "$work/found" >"$work/diff" ||
  fail "installed files differ from the expected list:
$(cat "$work/diff")"

# Programs are executable by all; everything else is readable by all and not executable.
bad_modes=$(cd "$root" && find . -type f \( -path './usr/bin/*' ! -perm 755 -o \
  ! -path './usr/bin/*' ! -perm 644 \) -printf '%m %p\n')
[ -z "$bad_modes" ] || fail "unexpected permissions: $bad_modes"

programs=(ostrivane-cli)
[ "$parts" = with-window ] && programs+=(ostrivane)
for program in "${programs[@]}"; do
  out=$(env -u DISPLAY "$root/usr/bin/$program" --version 2>&1)
  [ "$out" = "$program $version" ] || fail "$program --version printed '$out', not '$program $version'"
  env -u DISPLAY "$root/usr/bin/$program" --help >"$work/help" 2>&1 ||
    fail "$program --help failed: $(cat "$work/help")"

  page="$root/usr/share/man/man1/$program.1"
  [ -f "$page" ] || continue
  if ! LC_ALL=C MANWIDTH=80 man --warnings -l "$page" >"$work/man" 2>"$work/man.err" ||
      [ -s "$work/man.err" ]; then
    fail "man -l $program.1 failed or warned: $(cat "$work/man.err")"
  fi
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" FILES EXAMPLES; do
    grep -q "^$section\$" "$work/man" || fail "$program.1 has no $section section"
  done
  grep -q "$version" "$work/man" || fail "$program.1 does not give the version $version"
  for option in $(grep -o -- '--[a-z][a-z-]*' "$work/help" | sort -u); do
    grep -q -- "$option" "$work/man" || fail "$program.1 does not mention $option"
  done
done

if [ "$parts" = with-window ]; then
  desktop="$root/usr/share/applications/ostrivane.desktop"
  validation=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate failed"
  [ -z "$validation" ] || fail "desktop-file-validate: $validation"
  for key in Name GenericName Comment Exec Icon Terminal Categories StartupWMClass; do
    grep -q "^$key=." "$desktop" || fail "the desktop entry has no $key"
  done
  grep -qx 'Terminal=false' "$desktop" || fail "the desktop entry does not say Terminal=false"
  grep -qx 'Categories=Development;' "$desktop" || fail "the desktop entry is not in Development"
  # A PNG's width and height are the big-endian words at bytes 16 and 20.
  for png in "$root"/usr/share/icons/hicolor/*x*/apps/ostrivane.png; do
    size=$(basename "$(dirname "$(dirname "$png")")")
    read -r width height < <(od -An -tu1 -j16 -N8 "$png" |
      awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
    [ "${width}x${height}" = "$size" ] || fail "$png is ${width}x${height}, not $size"
  done
fi

[ "$failures" -eq 0 ] || exit 1
echo "ok: ${#expected[@]} files installed under DESTDIR, desktop entry and man pages checked"
