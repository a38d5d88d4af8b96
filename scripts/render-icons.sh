#!/usr/bin/env bash
# Renders the programs' PNG icons from their SVG sources (resources/icons/hicolor/scalable).
# The PNGs are committed, so the build needs no SVG renderer; run this after changing an SVG.
# Needs rsvg-convert (Debian package librsvg2-bin).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
icons="$here/resources/icons/hicolor"
for svg in "$icons"/scalable/apps/*.svg; do
  name="$(basename "$svg" .svg)"
  for size in 16 22 24 32 48 64 128 256; do
    mkdir -p "$icons/${size}x${size}/apps"
    rsvg-convert -w "$size" -h "$size" "$svg" -o "$icons/${size}x${size}/apps/$name.png"
  done
done
