#!/usr/bin/env bash
# Times placardsmith-bench (the configuration reading and the pipeline, the
# bulletin files' fsyncs left out) at 1,000,000 lines, a 60-character line
# repeated and a mix of 0-200-character lines, against the floor: floor-writer
# writing the same three byte counts in 64 KiB blocks into new files and
# renaming them over, also without fsync. Beside them tee copying the text to
# three files, placardsmith --batch (with its fsyncs), and Debian's boxes and
# toilet framing the first 100,000 lines, all run in turn round by round;
# and --view's text form of the colour bulletin against cat of it.
# Prints wall and processor time, the ratios against the floor, the peak
# memory, the preview's processor time against the pipeline's, and the
# instructions per body line (callgrind).
# The texts and the files are made in a new folder under TMPDIR (default
# /tmp): TMPDIR=/dev/shm times the same work with no disk under it.
# Usage: [ROUNDS=7] [TMPDIR=DIR] bench/compare.sh [BUILD_DIR]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
tool="$build/placardsmith-bench"
program="$build/placardsmith"
floor="$build/floor-writer"
timed="$build/timed-run"
for built in "$tool" "$program" "$floor" "$timed"; do
    [ -x "$built" ] || { echo "compare.sh: $built not built (cmake --build $build --target placardsmith-bench placardsmith floor-writer timed-run)" >&2; exit 1; }
done

need() { command -v "$1" >/dev/null 2>&1 || { apt-get update -qq && apt-get install -y -qq "$2" >/dev/null; }; }
need boxes boxes
need toilet toilet
need valgrind valgrind

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$root/examples/BULLET.CFG" .
line="The quick brown fox jumps over the lazy dog, 0123456789 ABCD"
awk -v l="$line" 'BEGIN { for (i = 0; i < 1000000; i++) printf "%s\r\n", l }' > REPEATED
awk 'BEGIN { srand(7); for (i = 0; i < 210; i++) s = s sprintf("%c", 33 + int(rand() * 90));
             for (i = 0; i < 1000000; i++) printf "%s\r\n", substr(s, 1, int(rand() * 201)) }' > MIXED
head -n 100000 REPEATED > SHORT

# Each command of a table is run once a round, all of them in turn, for
# ROUNDS rounds (default 7), so that a change in the machine's speed falls on
# all alike; each run starts after a sync, so that none pays for writing back
# the files of the run before it. A command's figures are its medians over the
# rounds, and its ratios the medians of its ratios to the floor's run of the
# same round. Processor time is user + system as the kernel accounts it
# (timed-run); the peak is the largest resident memory of any of its runs.
rounds=${ROUNDS:-7}

# One run of a command: wall seconds, processor seconds, peak KiB.
once() {
    sync
    "$timed" "$1"
}

row() { printf '%-34s %9s %9s %9s %9s %10s\n' "$@"; }

# The three byte counts of a text's bulletin files, as floor-writer's arguments.
floor_args() {
    "$tool" "$1"
    local args=""
    for suffix in .ANS .MON .ASC; do args="$args $1$suffix.F $(stat -c %s "$1$suffix")"; done
    echo "$args"
}

# table TITLE NAME COMMAND [NAME COMMAND ...]: the first command is the floor.
# Prints the table and the preview's processor time against the pipeline's
# (the commands named placardsmith-bench --preview and placardsmith-bench).
table() {
    local title=$1
    shift
    local names=() commands=()
    while [ $# -gt 0 ]; do names+=("$1"); commands+=("$2"); shift 2; done
    : > runs
    for round in $(seq "$rounds"); do
        for i in "${!commands[@]}"; do echo "$round $i $(once "${commands[$i]}")" >> runs; done
    done
    echo
    row "$title" "wall s" "x floor" "cpu s" "x floor" "peak KiB"
    for i in "${!commands[@]}"; do
        # shellcheck disable=SC2046
        row "${names[$i]}" $(awk -v c="$i" -f "$root/bench/medians.awk" runs)
    done
    local run pre
    run=$(printf '%s\n' "${names[@]}" | grep -n -x 'placardsmith-bench' | cut -d: -f1 || true)
    pre=$(printf '%s\n' "${names[@]}" | grep -n -x 'placardsmith-bench --preview' | cut -d: -f1 || true)
    [ -n "$run" ] && [ -n "$pre" ] || return 0
    echo "preview / pipeline, processor time: $(awk -v c="$((pre - 1))" -v f="$((run - 1))" -v field=cpu -f "$root/bench/medians.awk" runs)"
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

# The commands of the tables for a text, the floor first.
commands_for() {
    local args; args=$(floor_args "$1")
    echo "floor-writer (baseline)"; echo "'$floor' $args"
    echo "placardsmith-bench"; echo "'$tool' $1"
    echo "placardsmith-bench --preview"; echo "'$tool' $1 --preview"
    echo "tee to three files"; echo "tee $1.1 $1.2 < $1 > $1.3"
    echo "placardsmith --batch (fsyncs)"; echo "'$program' --batch $1"
}

mapfile -t repeated < <(commands_for REPEATED)
mapfile -t mixed < <(commands_for MIXED)
mapfile -t short < <(commands_for SHORT)
table "1,000,000 lines of 60 characters" "${repeated[@]}"
table "1,000,000 lines of 0-200 characters" "${mixed[@]}"
table "100,000 lines of 60 characters" "${short[@]}" \
    "boxes -d stone" "boxes -d stone SHORT > SHORT.box" \
    "toilet -f term -F border" "toilet -f term -F border < SHORT > SHORT.toilet"
# --view's text form of the 60-character text's colour bulletin (made by
# floor_args above) against cat of it, both into /dev/null.
table "--view of its colour bulletin" "cat (baseline)" "cat REPEATED.ANS" \
    "placardsmith --batch --view" "'$program' --batch --view REPEATED.ANS"
echo
instructions REPEATED "60-character lines"
instructions MIXED "0-200-character lines"
