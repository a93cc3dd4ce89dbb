#!/usr/bin/env bash
# Renders packaging/icons/ostrivane.svg to the PNGs beside it (16 to 256 pixels square), which
# are committed: the window compiles some of them in and the install puts them all in hicolor.
# Run after changing the SVG; needs rsvg-convert (Debian librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/../packaging/icons"
command -v rsvg-convert >/dev/null || { echo "render_icons.sh: rsvg-convert is missing (apt-get install librsvg2-bin)" >&2; exit 1; }
for size in 16 32 48 128 256; do
  rsvg-convert --width "$size" --height "$size" ostrivane.svg --output "ostrivane-$size.png"
done
echo "render_icons.sh: rendered ostrivane-{16,32,48,128,256}.png"
