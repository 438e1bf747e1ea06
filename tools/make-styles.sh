#!/usr/bin/env bash
# Makes docs/styles-web.png and docs/styles.png anew: the example's web page
# (--html) and picture (--png) in each of the four border styles, side by
# side, as headless Chromium shows them.
# Usage: tools/make-styles.sh [BUILD_DIR]   (default: build)
set -euo pipefail
source "$(dirname "$0")/built-program.sh"
command -v chromium >/dev/null 2>&1 || { apt-get update && apt-get install -y chromium; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
names=("" "double lines" "single lines" "double across, single down" "single across, double down")
pages="" pictures=""
for style in 1 2 3 4; do
    mkdir "$work/$style"
    cp "$root/examples/NEWS" "$work/$style/"
    # Line 8 of BULLET.CFG is the border style; its lines end in CR LF.
    sed "8s/.*/$style\r/" "$root/examples/BULLET.CFG" > "$work/$style/BULLET.CFG"
    (cd "$work/$style" && "$program" --batch --quiet --html --png NEWS Y)
    caption="<figcaption>$style: ${names[$style]}</figcaption>"
    pages+="<figure><iframe src=\"$style/NEWS.html\"></iframe>$caption</figure>"
    pictures+="<figure><img src=\"$style/NEWS.png\">$caption</figure>"
done

# shot NAME WIDTH HEIGHT CELL_WIDTH FIGURES: a 2x2 grid of the figures.
shot() {
    cat > "$work/$1.html" <<PAGE
<!DOCTYPE html><html><head><meta charset="utf-8"><style>
body{margin:0;background:#222;color:#ddd;font:14px sans-serif}
div{display:grid;grid-template-columns:$4px $4px;gap:8px;padding:8px}
figure{margin:0} iframe{width:672px;height:400px;border:0;display:block} img{display:block}
figcaption{padding:4px}
</style></head><body><div>$5</div></body></html>
PAGE
    local sandbox=()
    [ "$(id -u)" = 0 ] && sandbox=(--no-sandbox)
    chromium --headless --disable-gpu --no-first-run "${sandbox[@]}" --allow-file-access-from-files \
        --user-data-dir="$work/profile-$1" --hide-scrollbars --window-size="$2,$3" --virtual-time-budget=3000 \
        --screenshot="$root/docs/$1.png" "file://$work/$1.html" 2>/dev/null
}
mkdir -p "$root/docs"
shot styles-web 1368 866 672 "$pages"
shot styles 1304 800 640 "$pictures"
echo "docs/styles-web.png and docs/styles.png made from the example in the four border styles"
