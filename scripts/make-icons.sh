#!/usr/bin/env bash
# Renders the program icon packaging/icons/quelbo.svg at the sizes the hicolor theme installs, into
# packaging/icons/NxN/quelbo.png. Run after changing the SVG and commit the pictures with it.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v rsvg-convert >/dev/null || { echo "needs rsvg-convert (apt install librsvg2-bin)" >&2; exit 1; }
for n in 16 24 32 48 64 128 256; do
  mkdir -p "packaging/icons/${n}x${n}"
  rsvg-convert -w "$n" -h "$n" -o "packaging/icons/${n}x${n}/quelbo.png" packaging/icons/quelbo.svg
done
