#!/usr/bin/env bash
# Makes docs/example.png and docs/example-web.png anew, from one run of the
# program on the example as a nightly script makes it: the colour bulletin
# rendered by Debian's ansilove, and its web page (--html) in headless
# Chromium, the bulletin and its 16-pixel margin.
# Usage: tools/make-picture.sh [BUILD_DIR]   (default: build)
set -euo pipefail
source "$(dirname "$0")/built-program.sh"

for tool in ansilove chromium; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        apt-get install -y "$tool" || { apt-get update && apt-get install -y "$tool"; }
    fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root/examples/BULLET.CFG" "$root/examples/NEWS" "$work/"
# The live preview goes to the screen; only the files matter here.
(cd "$work" && printf '$' | "$program" --html NEWS Y >/dev/null)

ansilove -q -o "$work/example.png" "$work/NEWS.ANS"
rows=$(grep -c '^<div>' "$work/NEWS.html")
sandbox=()
[ "$(id -u)" = 0 ] && sandbox=(--no-sandbox)
chromium --headless --disable-gpu --no-first-run "${sandbox[@]}" --user-data-dir="$work/profile" --hide-scrollbars \
    --run-all-compositor-stages-before-draw --virtual-time-budget=3000 --window-size=672,$((rows * 16 + 32)) \
    --screenshot="$work/example-web.png" "file://$work/NEWS.html" 2>/dev/null
mkdir -p "$root/docs"
mv "$work/example.png" "$work/example-web.png" "$root/docs/"
echo "docs/example.png and docs/example-web.png made from the example's NEWS.ANS and NEWS.html"
