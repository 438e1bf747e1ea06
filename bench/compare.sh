#!/usr/bin/env bash
# Times placardsmith-bench (the configuration reading and the pipeline, the
# bulletin files' fsyncs left out, their write-back started every 2 MiB as the
# program starts it) at 1,000,000 lines, a 60-character line repeated and a mix
# of 0-200-character lines, against the floor: floor-writer writing the same
# three byte counts in 64 KiB blocks into new files, starting their write-back
# every 2 MiB alike, and renaming them over. Beside them floor-writer without
# the write-back and with the syncs (each new file's and the folder's, as the
# program makes a run durable), tee copying the text to three files,
# placardsmith --batch (with its fsyncs), and Debian's boxes and toilet
# framing the first 100,000 lines, all run in turn round by round; --view and
# --check against cat into a pipe and on a terminal (view-vs-cat). Then the
# web copy: placardsmith --batch with --html, --png and both against the same
# run without them and against Debian's ansilove drawing the colour file
# alone, at 1,000 and 2,039 lines (the tallest bulletin a picture is drawn of,
# 2,048 rows), and --html at 60,000 and 100,000 lines. Then --wrap against the
# same run without it, on 1,000,000 lines of 60-character paragraphs; the
# example against floor-writer syncing its three files, and /bin/true beside.
# Every command is run directly by timed-run or view-vs-cat, no shell between.
# Prints wall and processor time, the ratios against the floor (the wall
# ratio's median and its range over the rounds), the peak memory (and whether
# it stays flat from 1,000 lines to 10,000,000), the preview's processor time
# against the pipeline's (and the pipeline's against itself, the rounds'
# scatter; several runs of each a round, their median counted), and the
# instructions per body line (callgrind); at the end the ratios that the
# program is held to, gathered.
# The texts and the files are made in a new folder under TMPDIR (default
# /tmp): TMPDIR=/dev/shm times the same work with no disk under it.
# Usage: [ROUNDS=7] [TMPDIR=DIR] bench/compare.sh [BUILD_DIR]   (default: build)
set -euo pipefail
export LC_ALL=C
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
tool="$build/placardsmith-bench"
program="$build/placardsmith"
floor="$build/floor-writer"
timed="$build/timed-run"
for built in "$tool" "$program" "$floor" "$timed" "$build/view-vs-cat"; do
    [ -x "$built" ] || { echo "compare.sh: $built not built (cmake --build $build --target placardsmith-bench placardsmith floor-writer timed-run view-vs-cat)" >&2; exit 1; }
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

# Each command of a table is run once a round (the preview's several times),
# all of them in turn, for ROUNDS rounds (default 7), so that a change in the
# machine's speed falls on all alike; each run starts after a sync, so that
# none pays for writing back the files of the run before it. A command's
# figures are its medians over the rounds, and its ratios the medians of its
# ratios to the floor's run of the same round ("rounds": the smallest and
# largest of its wall ratios).
# Processor time is user + system as the kernel accounts it (timed-run); the
# peak is the largest resident memory of any of its runs.
rounds=${ROUNDS:-7}

# A command of a table is one word, its words (timed-run's options first)
# joined by unit separators: the tables' lists hold one word a command, and
# each word reaches the command as it was given.
separator=$'\x1f'
command_of() {
    local IFS=$separator
    printf '%s\n' "$*"
}

# One run of a command: wall seconds, processor seconds, peak KiB.
once() {
    local words
    IFS=$separator read -ra words <<< "$1"
    sync
    "$timed" "${words[@]}" || { echo "compare.sh: a run failed: ${words[*]}" >&2; exit 1; }
}

# The ratios the program is held to, gathered as the tables print them.
held() { echo "$*" >> held; }
: > held

row() { printf '%-34s %9s %9s %11s %9s %9s %10s\n' "$@"; }

# The three byte counts of a text's bulletin files (made by the command
# after the text, placardsmith-bench by default), as floor-writer's arguments
# in a command's words.
floor_args() {
    local text=$1
    shift
    if [ $# -gt 0 ]; then "$@"; else "$tool" "$text"; fi
    local args=()
    for suffix in .ANS .MON .ASC; do args+=("$text$suffix.F" "$(stat -c %s "$text$suffix")"); done
    command_of "${args[@]}"
}

# table TITLE NAME COMMAND [NAME COMMAND ...]: the first command is the floor.
# With repeats=K (default 1) each round runs the commands K times in turn and
# counts each command's median time of the round (medians.awk); the first of
# the K turns alone are kept in runs.first.
table() {
    local title=$1
    shift
    local names=() commands=()
    while [ $# -gt 0 ]; do names+=("$1"); commands+=("$2"); shift 2; done
    : > runs
    : > runs.first
    for round in $(seq "$rounds"); do
        for turn in $(seq "${repeats:-1}"); do
            for i in "${!commands[@]}"; do
                local figures; figures="$round $i $(once "${commands[$i]}")"
                echo "$figures" >> runs
                [ "$turn" -gt 1 ] || echo "$figures" >> runs.first
            done
        done
    done
    echo
    row "$title" "wall s" "x floor" "rounds" "cpu s" "x floor" "peak KiB"
    for i in "${!commands[@]}"; do
        # shellcheck disable=SC2046
        row "${names[$i]}" $(awk -v c="$i" -f "$root/bench/medians.awk" runs)
    done
}

# The preview's processor time against the pipeline's for a text, and beside
# it the pipeline's against itself (run again after the preview): how far two
# runs of the same work differ on this machine. Most of a run's processor
# time is the kernel's writing of some 300 MB of files, which scatters from
# run to run by more than the preview adds, so each round runs the three
# TURNS times in turn (about a second's worth of runs) and compares their
# median times; the ratios of the first turn alone (single runs) are printed
# too. Usage: preview_table TITLE TEXT TURNS
preview_table() {
    repeats=$3 table "$1, the preview ($3 runs a round)" \
        "placardsmith-bench (baseline)" "$(command_of "$tool" "$2")" \
        "placardsmith-bench --preview" "$(command_of "$tool" "$2" --preview)" \
        "placardsmith-bench again" "$(command_of "$tool" "$2")"
    echo "preview / pipeline, processor time: $(awk -v c=1 -v field=cpu -f "$root/bench/medians.awk" runs)"
    echo "pipeline / pipeline (the same run again), processor time: $(awk -v c=2 -v field=cpu -f "$root/bench/medians.awk" runs)"
    held "$1: the preview against the pipeline, processor time $(awk -v c=1 -v field=cpu -f "$root/bench/medians.awk" runs) (at most 1.2)"
    echo "single runs: preview / pipeline $(awk -v c=1 -v field=cpu -f "$root/bench/medians.awk" runs.first), pipeline / pipeline $(awk -v c=2 -v field=cpu -f "$root/bench/medians.awk" runs.first)"
}

# Instructions per body line of a run of a text (placardsmith-bench, or the
# command given after the label with the text last): the difference between
# two texts of the same lines, so that what a run does once drops out. With
# bound=TEXT the gathered ratio says its bound.
instructions() {
    local text=$1 label=$2 many=100000 few=10000 ir_many ir_few
    shift 2
    local command=("$@")
    [ ${#command[@]} -gt 0 ] || command=("$tool")
    head -n "$many" "$text" > IR_MANY
    head -n "$few" "$text" > IR_FEW
    ir_many=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "${command[@]}" IR_MANY 2>&1 | awk '/refs:/ { gsub(",", "", $NF); print $NF }')
    ir_few=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "${command[@]}" IR_FEW 2>&1 | awk '/refs:/ { gsub(",", "", $NF); print $NF }')
    local result
    result="$label: $(awk -v a="$ir_many" -v b="$ir_few" -v n=$((many - few)) 'BEGIN { printf "%.0f", (a - b) / n }') instructions per body line (callgrind)"
    echo "$result"
    held "$result${bound:+ ($bound)}"
}

# The commands of the tables for a text, the floor first: the writer that
# starts write-back as the program does, then the writer without it and
# the writer that also syncs.
commands_for() {
    local args; args=$(floor_args "$1")
    echo "floor-writer --write-back (baseline)"; command_of "$floor" --write-back "$args"
    echo "floor-writer, no write-back"; command_of "$floor" "$args"
    echo "floor-writer --sync"; command_of "$floor" --sync "$args"
    echo "placardsmith-bench"; command_of "$tool" "$1"
    echo "placardsmith-bench --preview"; command_of "$tool" "$1" --preview
    echo "tee to three files"; command_of --in "$1" --out "$1.3" tee "$1.1" "$1.2"
    echo "placardsmith --batch (fsyncs)"; command_of "$program" --batch "$1"
}

# The pipeline's processor time against the writer with write-back, of the
# table just printed.
held_pipeline() {
    held "$1: placardsmith-bench against floor-writer --write-back, processor time $(awk -v c=3 -v field=cpu -f "$root/bench/medians.awk" runs) (at most 1.2)"
}

mapfile -t repeated < <(commands_for REPEATED)
mapfile -t mixed < <(commands_for MIXED)
mapfile -t short < <(commands_for SHORT)
table "1,000,000 lines of 60 characters" "${repeated[@]}"
held_pipeline "1,000,000 lines of 60 characters"
table "1,000,000 lines of 0-200 characters" "${mixed[@]}"
held_pipeline "1,000,000 lines of 0-200 characters"
table "100,000 lines of 60 characters" "${short[@]}" \
    "boxes -d stone" "$(command_of --out SHORT.box boxes -d stone SHORT)" \
    "toilet -f term -F border" "$(command_of --in SHORT --out SHORT.toilet toilet -f term -F border)"
preview_table "1,000,000 lines of 60 characters" REPEATED 5
preview_table "1,000,000 lines of 0-200 characters" MIXED 5
preview_table "100,000 lines of 60 characters" SHORT 25
# --view and --check against cat as a SysOp meets them (view-vs-cat,
# processor time): the text form into a pipe, the pages on an 80x25 terminal
# and the findings into a pipe, of the colour bulletins of 8,000 and 80,000
# lines of 0-75 random letters (about 1 MB and 10 MB).
for lines in 8000 80000; do
    awk -v n="$lines" 'BEGIN { srand(3); for (i = 0; i < n; i++) { line = ""; for (j = int(rand() * 76); j > 0; j--) line = line sprintf("%c", 97 + int(rand() * 26)); print line } }' > "VIEW$lines"
    "$program" --batch --quiet "VIEW$lines"
    echo
    echo "--view and --check of a bulletin of $lines lines ($(stat -c %s "VIEW$lines.ANS") bytes), $rounds rounds"
    sync  # as before every run of the tables: none pays for the files written before it
    "$build/view-vs-cat" "$program" "VIEW$lines.ANS" "$rounds" | tee VIEWED
    held "--view's text form of $(stat -c %s "VIEW$lines.ANS") bytes against cat, into a pipe, processor time $(awk '/text form/ { print $8 " (rounds " $9 ")" }' VIEWED) (at most 1.5)"
done

# The web copy's commands for the first LINES lines, the run without it first.
web_commands() {
    local text=WEB$1
    head -n "$1" REPEATED > "$text"
    "$program" --batch "$text"
    echo "placardsmith --batch (baseline)"; command_of "$program" --batch "$text"
    echo "placardsmith --batch --html"; command_of "$program" --batch --html "$text"
    if [ "$1" -le 2039 ]; then
        echo "placardsmith --batch --png"; command_of "$program" --batch --png "$text"
        echo "placardsmith --batch --html --png"; command_of "$program" --batch --html --png "$text"
        echo "ansilove of the colour file"; command_of ansilove -q -o "$text.ANS.png" "$text.ANS"
    fi
}
for lines in 1000 2039 60000 100000; do
    mapfile -t web < <(web_commands "$lines")
    table "web copy, $lines lines" "${web[@]}"
    held "web copy, $lines lines: --html against the run without it, processor time $(awk -v c=1 -v field=cpu -f "$root/bench/medians.awk" runs) (at most 1.5)"
done
echo
bound="under 250" instructions REPEATED "60-character lines, placardsmith-bench"
instructions REPEATED "60-character lines, placardsmith --batch" "$program" --batch
bound="under 320" instructions MIXED "0-200-character lines, placardsmith-bench"
instructions MIXED "0-200-character lines, placardsmith --batch" "$program" --batch

# A text as a Linux editor writes it (UTF-8, LF: accented letters, typographic
# quotes and dashes, tabs) and the same text in code page 437 with CR LF, as
# a DOS editor writes it: the same bulletin rows from both.
awk -v lines=1000000 'BEGIN {
    n = split("the quick brown fox jumps over lazy dog board files callers messages door games", plain, " ")
    utf8[1] = "caf\303\251";                 cp437[1] = "caf\202"
    utf8[2] = "na\303\257ve";                cp437[2] = "na\213ve"
    utf8[3] = "\342\200\234quoted\342\200\235"; cp437[3] = "\"quoted\""
    utf8[4] = "\342\200\224";               cp437[4] = "-"
    utf8[5] = "\342\200\246";               cp437[5] = "..."
    utf8[6] = "\t";                         cp437[6] = "\t"
    utf8[7] = "Gr\303\266\303\237e";         cp437[7] = "Gr\224\341e"
    srand(7)
    for (i = 0; i < lines; i++) {
        u = ""; c = ""
        words = 3 + int(rand() * 10)
        for (j = 0; j < words; j++) {
            if (rand() < 0.3) { k = 1 + int(rand() * 7); a = utf8[k]; b = cp437[k] }
            else { a = plain[1 + int(rand() * n)]; b = a }
            u = u (j ? " " : "") a; c = c (j ? " " : "") b
        }
        printf "%s\n", u > "UTF8"; printf "%s\r\n", c > "CP437"
    }
}'
table "1,000,000 lines: UTF-8 against code page 437" \
    "code page 437, CR LF (baseline)" "$(command_of "$tool" CP437)" \
    "UTF-8, LF" "$(command_of "$tool" UTF8)"
held "UTF-8 against code page 437, processor time $(awk -v c=1 -v field=cpu -f "$root/bench/medians.awk" runs) (at most 1.1)"
echo
instructions CP437 "code page 437, CR LF"
instructions UTF8 "UTF-8, LF"

# --wrap against the same run without it, at 1,000,000 lines of 60-character
# paragraphs: the 60-character text, whose lines --wrap joins into one
# paragraph, and 500,000 paragraphs of a line each, a blank line after each.
awk -v l="$line" 'BEGIN { for (i = 0; i < 500000; i++) printf "%s\r\n\r\n", l }' > PARAGRAPHS
for text in REPEATED PARAGRAPHS; do
    table "--wrap, $text" \
        "placardsmith --batch (baseline)" "$(command_of "$program" --batch "$text")" \
        "placardsmith --batch --wrap" "$(command_of "$program" --batch --wrap "$text")"
done
echo
instructions REPEATED "60-character lines flowed, placardsmith --batch --wrap" "$program" --batch --wrap
instructions PARAGRAPHS "60-character paragraphs flowed, placardsmith --batch --wrap" "$program" --batch --wrap

# A small bulletin, the example's 14 lines, against the least a durable run
# of its three files costs (four fsyncs), and against the least a process
# costs (/bin/true), for the start-up alone.
cp "$root/examples/NEWS" .
table "the example, 14 lines" \
    "floor-writer --sync (baseline)" "$(command_of "$floor" --sync "$(floor_args NEWS "$program" --batch NEWS Y)")" \
    "/bin/true" "/bin/true" \
    "cat NEWS" "$(command_of cat NEWS)" \
    "placardsmith --batch NEWS Y" "$(command_of "$program" --batch NEWS Y)"
held "the example against floor-writer --sync, wall $(awk -v c=3 -v field=wall -f "$root/bench/medians.awk" runs), processor $(awk -v c=3 -v field=cpu -f "$root/bench/medians.awk" runs)"
held "the example against /bin/true, wall $(awk -v c=3 -v f=1 -v field=wall -f "$root/bench/medians.awk" runs), processor $(awk -v c=3 -v f=1 -v field=cpu -f "$root/bench/medians.awk" runs)"

# The peak memory of placardsmith --batch against the length of its text: a
# run holds a block of the text at a time, so the peak must not grow with
# the number of lines (flat: within 1 MiB from 1,000 lines to 10,000,000).
peak_of() {
    awk -v n="$1" 'BEGIN { for (i = 0; i < n; i++) printf "line of text\r\n" }' > MEMORY
    "$timed" "$program" --batch MEMORY | awk '{ print $3 }'
    rm -f MEMORY MEMORY.ANS MEMORY.MON MEMORY.ASC
}
small=$(peak_of 1000)
large=$(peak_of 10000000)
echo
echo "peak memory, placardsmith --batch: $small KiB at 1,000 lines, $large KiB at 10,000,000 lines: $(
    [ $((large - small)) -le 1024 ] && echo flat || echo "GROWS by $((large - small)) KiB")"
held "peak memory of placardsmith --batch, 1,000 to 10,000,000 lines: $small to $large KiB (flat: within 1,024)"

echo
echo "The ratios the program is held to:"
cat held
