#!/usr/bin/env bash
# Makes docs/example.png anew: the colour bulletin of the example, made by the
# program as a nightly script makes it and rendered by Debian's ansilove.
# Usage: tools/make-picture.sh [BUILD_DIR]   (default: build)
set -euo pipefail
source "$(dirname "$0")/built-program.sh"

if ! command -v ansilove >/dev/null 2>&1; then
    apt-get install -y ansilove || { apt-get update && apt-get install -y ansilove; }
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root/examples/BULLET.CFG" "$root/examples/NEWS" "$work/"
# The live preview goes to the screen; only the files matter here.
(cd "$work" && printf '$' | "$program" NEWS Y >/dev/null)

ansilove -q -o "$work/example.png" "$work/NEWS.ANS"
mkdir -p "$root/docs"
mv "$work/example.png" "$root/docs/example.png"
echo "docs/example.png made from the example's NEWS.ANS"
