#!/usr/bin/env bash
# Times placardsmith-bench (the configuration reading and the pipeline, the
# bulletin files' fsyncs left out) at 1,000,000 lines, a 60-character line
# repeated and a mix of 0-200-character lines, against the floor: floor-writer
# writing the same three byte counts in 64 KiB blocks into new files and
# renaming them over, also without fsync. Beside them tee copying the text to
# three files, placardsmith --batch (with its fsyncs), and Debian's boxes and
# toilet framing the first 100,000 lines. Prints wall and processor time, the
# ratios against the floor, the peak memory, the preview's processor time
# against the pipeline's, and the instructions per body line (callgrind).
# Usage: bench/compare.sh [BUILD_DIR]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
tool="$build/placardsmith-bench"
program="$build/placardsmith"
floor="$build/floor-writer"
for built in "$tool" "$program" "$floor"; do
    [ -x "$built" ] || { echo "compare.sh: $built not built (cmake --build $build --target placardsmith-bench placardsmith floor-writer)" >&2; exit 1; }
done

need() { command -v "$1" >/dev/null 2>&1 || { apt-get update -qq && apt-get install -y -qq "$2" >/dev/null; }; }
need boxes boxes
need toilet toilet
need valgrind valgrind
[ -x /usr/bin/time ] || { apt-get update -qq && apt-get install -y -qq time >/dev/null; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$root/examples/BULLET.CFG" .
line="The quick brown fox jumps over the lazy dog, 0123456789 ABCD"
awk -v l="$line" 'BEGIN { for (i = 0; i < 1000000; i++) printf "%s\r\n", l }' > REPEATED
awk 'BEGIN { srand(7); for (i = 0; i < 210; i++) s = s sprintf("%c", 33 + int(rand() * 90));
             for (i = 0; i < 1000000; i++) printf "%s\r\n", substr(s, 1, int(rand() * 201)) }' > MIXED
head -n 100000 REPEATED > SHORT

# best wall time of five runs (nanosecond clock), the processor time (user +
# system) of that run, and the peak resident memory, of a command
measure() {
    local best="" cpu="" peak=0
    for _ in 1 2 3 4 5; do
        local start end wall kb used
        start=$(date +%s%N)
        /usr/bin/time -v -o stats bash -c "$1" >/dev/null 2>&1
        end=$(date +%s%N)
        wall=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", (b - a) / 1e9 }')
        used=$(awk -F': ' '/User time|System time/ { s += $2 } END { printf "%.4f", s }' stats)
        kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' stats)
        if [ -z "$best" ] || awk -v a="$wall" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$wall; cpu=$used; fi
        [ "$kb" -gt "$peak" ] && peak=$kb
    done
    echo "$best $cpu $peak"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }
row() { printf '%-34s %9s %9s %9s %9s %10s\n' "$@"; }

# The three byte counts of a text's bulletin files, as floor-writer's arguments.
floor_args() {
    "$tool" "$1"
    local args=""
    for suffix in .ANS .MON .ASC; do args="$args $1$suffix.F $(stat -c %s "$1$suffix")"; done
    echo "$args"
}

table() {
    local text=$1 title=$2
    local args; args=$(floor_args "$text")
    read -r fl_s fl_c fl_kb < <(measure "'$floor' $args")
    read -r run_s run_c run_kb < <(measure "'$tool' $text")
    read -r pre_s pre_c pre_kb < <(measure "'$tool' $text --preview")
    read -r tee_s tee_c tee_kb < <(measure "tee $text.1 $text.2 < $text > $text.3")
    read -r bat_s bat_c bat_kb < <(measure "'$program' --batch $text")
    echo
    row "$title" "wall s" "x floor" "cpu s" "x floor" "peak KiB"
    row "floor-writer (baseline)" "$fl_s" "1.00" "$fl_c" "1.00" "$fl_kb"
    row "placardsmith-bench" "$run_s" "$(ratio "$run_s" "$fl_s")" "$run_c" "$(ratio "$run_c" "$fl_c")" "$run_kb"
    row "placardsmith-bench --preview" "$pre_s" "$(ratio "$pre_s" "$fl_s")" "$pre_c" "$(ratio "$pre_c" "$fl_c")" "$pre_kb"
    row "tee to three files" "$tee_s" "$(ratio "$tee_s" "$fl_s")" "$tee_c" "$(ratio "$tee_c" "$fl_c")" "$tee_kb"
    row "placardsmith --batch (fsyncs)" "$bat_s" "$(ratio "$bat_s" "$fl_s")" "$bat_c" "$(ratio "$bat_c" "$fl_c")" "$bat_kb"
    if [ -n "${3:-}" ]; then
        read -r box_s box_c box_kb < <(measure "boxes -d stone $text > $text.box")
        read -r toi_s toi_c toi_kb < <(measure "toilet -f term -F border < $text > $text.toilet")
        row "boxes -d stone" "$box_s" "$(ratio "$box_s" "$fl_s")" "$box_c" "$(ratio "$box_c" "$fl_c")" "$box_kb"
        row "toilet -f term -F border" "$toi_s" "$(ratio "$toi_s" "$fl_s")" "$toi_c" "$(ratio "$toi_c" "$fl_c")" "$toi_kb"
    fi
    echo "preview / pipeline, processor time: $(ratio "$pre_c" "$run_c")"
}

# Instructions of the pipeline per body line: the difference between two
# texts of the same lines, so that what a run does once drops out.
instructions() {
    local many=100000 few=10000 ir_many ir_few
    head -n "$many" "$1" > IR_MANY
    head -n "$few" "$1" > IR_FEW
    ir_many=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$tool" IR_MANY 2>&1 | awk '/refs:/ { gsub(",", "", $NF); print $NF }')
    ir_few=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$tool" IR_FEW 2>&1 | awk '/refs:/ { gsub(",", "", $NF); print $NF }')
    echo "$2: $(awk -v a="$ir_many" -v b="$ir_few" -v n=$((many - few)) 'BEGIN { printf "%.0f", (a - b) / n }') instructions per body line (callgrind)"
}

table REPEATED "1,000,000 lines of 60 characters"
table MIXED "1,000,000 lines of 0-200 characters"
table SHORT "100,000 lines of 60 characters" others
echo
instructions REPEATED "60-character lines"
instructions MIXED "0-200-character lines"
