#!/usr/bin/env bash
# Times a whole run of placardsmith-bench and of placardsmith --batch on a
# 200,000-line text against copying the text to three files with tee and
# against Debian's boxes framing it, and a batch run of the example against
# tee copying the example's text, and prints the ratios and the peak memory
# of each.
# Usage: bench/compare.sh [BUILD_DIR]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
tool="$build/placardsmith-bench"
program="$build/placardsmith"
for built in "$tool" "$program"; do
    [ -x "$built" ] || { echo "compare.sh: $built not built (cmake --build $build --target placardsmith-bench placardsmith)" >&2; exit 1; }
done

need() { command -v "$1" >/dev/null 2>&1 || { apt-get update -qq && apt-get install -y -qq "$2" >/dev/null; }; }
need boxes boxes
[ -x /usr/bin/time ] || { apt-get update -qq && apt-get install -y -qq time >/dev/null; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$root/examples/BULLET.CFG" "$root/examples/NEWS" .
line="The quick brown fox jumps over the lazy dog, 0123456789 ABCD"
awk -v l="$line" 'BEGIN { for (i = 0; i < 200000; i++) printf "%s\r\n", l }' > TEXT

# best wall time of five runs (nanosecond clock), and the peak resident memory, of a command
measure() {
    local best="" peak=0
    for _ in 1 2 3 4 5; do
        local start end wall kb
        start=$(date +%s%N)
        /usr/bin/time -v -o stats bash -c "$1" >/dev/null 2>&1
        end=$(date +%s%N)
        wall=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", (b - a) / 1e9 }')
        kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' stats)
        if [ -z "$best" ] || awk -v a="$wall" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$wall; fi
        [ "$kb" -gt "$peak" ] && peak=$kb
    done
    echo "$best $peak"
}

read -r tee_s tee_kb < <(measure "tee TEXT.1 TEXT.2 < TEXT > TEXT.3")
read -r run_s run_kb < <(measure "'$tool' TEXT")
read -r pre_s pre_kb < <(measure "'$tool' TEXT --preview")
read -r box_s box_kb < <(measure "boxes -d stone TEXT > TEXT.box")
read -r bat_s bat_kb < <(measure "'$program' --batch TEXT")
read -r news_tee_s news_tee_kb < <(measure "tee NEWS.1 NEWS.2 < NEWS > NEWS.3")
read -r news_s news_kb < <(measure "'$program' --batch NEWS Y")

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }
printf '%-34s %10s %14s %12s\n' "command (200,000 lines)" "seconds" "x tee copy" "peak KiB"
printf '%-34s %10s %14s %12s\n' "tee to three files (baseline)" "$tee_s" "1.00" "$tee_kb"
printf '%-34s %10s %14s %12s\n' "placardsmith-bench" "$run_s" "$(ratio "$run_s" "$tee_s")" "$run_kb"
printf '%-34s %10s %14s %12s\n' "placardsmith-bench --preview" "$pre_s" "$(ratio "$pre_s" "$tee_s")" "$pre_kb"
printf '%-34s %10s %14s %12s\n' "boxes -d stone" "$box_s" "$(ratio "$box_s" "$tee_s")" "$box_kb"
printf '%-34s %10s %14s %12s\n' "placardsmith --batch" "$bat_s" "$(ratio "$bat_s" "$tee_s")" "$bat_kb"
echo
printf '%-34s %10s %14s %12s\n' "command (the example, 14 lines)" "seconds" "x tee copy" "peak KiB"
printf '%-34s %10s %14s %12s\n' "tee to three files (baseline)" "$news_tee_s" "1.00" "$news_tee_kb"
printf '%-34s %10s %14s %12s\n' "placardsmith --batch NEWS Y" "$news_s" "$(ratio "$news_s" "$news_tee_s")" "$news_kb"
