# The harness of the end-to-end scripts, sourced with the built program as
# $1, the source folder as $2 and the case, if any, as $3. It gives each
# script a fresh work folder (0755 under /tmp, so that the unprivileged user
# reaches it) as the current folder, removed at the end; the example fixture;
# runs of the program in a batch run; and the checks of what a run left.
set -u
export LC_ALL=C.UTF-8

BIN=$1
SRC=$2
CASE=${3:-}
FIXTURE=$SRC/tests/data/example
FAILED=0
# The program as the runs start it: the built one, or for the unprivileged
# user a copy where that user reaches it (see unprivileged).
RUN_BIN=$BIN
# The command a run is started through (setpriv), if any.
PREFIX=()

WORK=$(mktemp -d /tmp/placard-e2e.XXXXXX)
chmod 755 "$WORK"
# What runs wrote on standard output and error, and notes, kept apart from
# the work folder so that they do not change its listing.
LOG=$(mktemp -d /tmp/placard-log.XXXXXX)
# Commands run at the end, before the work folder is removed (a tmux server
# to stop, a file system to unmount).
AT_EXIT=()
cleanup() {
    cd /
    local command
    for command in "${AT_EXIT[@]}"; do eval "$command"; done
    rm -rf "$WORK" "$LOG"
}
trap cleanup EXIT
cd "$WORK"

fail() {
    echo "FAIL: ${CASE:+$CASE: }$*" >&2
    FAILED=1
}
finish() { exit "$FAILED"; }
# A failed check that the rest of the script depends on: the script ends.
stop() {
    fail "$@"
    finish
}

# The example's BULLET.CFG and text BLT into the current folder.
fixture() { cp "$FIXTURE/BULLET.CFG" "$FIXTURE/BLT" .; }

# config_line N TEXT: line N of BULLET.CFG becomes TEXT (CR LF kept); lines
# beyond N are dropped when TEXT is "-end-", so that the file ends before N.
config_line() {
    awk -v n="$1" -v text="$2" 'BEGIN { ORS = "\r\n" } { sub(/\r$/, "") }
        NR == n && text == "-end-" { exit } NR == n { $0 = text } { print }' BULLET.CFG > .cfg
    mv .cfg BULLET.CFG
}
# suffixes COLOR MONO PLAIN: the three suffix lines of BULLET.CFG.
suffixes() { config_line 5 "$1"; config_line 6 "$2"; config_line 7 "$3"; }

# From here on the runs are the unprivileged user's, who owns the work
# folder. The program is started from a copy in a folder that user reaches
# (the built one may lie under a folder closed to others); a plain copy
# keeps the stamp of its self-check.
unprivileged() {
    chown -R 65534:65534 "$WORK"
    if [ "$RUN_BIN" = "$BIN" ]; then
        local dir
        dir=$(mktemp -d /tmp/placard-bin.XXXXXX)
        chmod 755 "$dir"
        AT_EXIT+=("rm -rf $(printf '%q' "$dir")")
        cp "$BIN" "$dir/placardsmith"
        RUN_BIN=$dir/placardsmith
    fi
    PREFIX=(setpriv --reuid=65534 --regid=65534 --clear-groups)
}

# run ARGS...: "placardsmith --batch ARGS" in the current folder, through
# PREFIX, standard input closed, standard output and error into LOG; sets
# CODE and ERR.
run() {
    CODE=0
    "${PREFIX[@]}" "$RUN_BIN" --batch "$@" <&- > "$LOG/out" 2> "$LOG/err" || CODE=$?
    ERR=$(cat "$LOG/err")
}

expect_code() { [ "$CODE" = "$1" ] || fail "exit code $CODE, expected $1 ($ERR)"; }
# expect_stderr TEXT...: standard error is one line that holds every TEXT.
expect_stderr() {
    [ "$(wc -l < "$LOG/err")" = 1 ] || fail "standard error is not one line: '$ERR'"
    local text
    for text in "$@"; do [[ "$ERR" == *"$text"* ]] || fail "standard error '$ERR' lacks '$text'"; done
}
expect_quiet() {
    [ -s "$LOG/out" ] && fail "something was written to standard output: $(head -c 200 "$LOG/out")"
    [ -s "$LOG/err" ] && fail "something was written to standard error: $ERR"
    return 0
}

# Notes the bytes of files, for expect_unchanged to compare.
note() { sha256sum "$@" >> "$LOG/noted"; }
expect_unchanged() { [ ! -f "$LOG/noted" ] || sha256sum --quiet -c "$LOG/noted" || fail "a noted file changed: $1"; }

# The last row of a bulletin without the scroll stop: the banner tab's bottom edge.
under_banner() { printf '%31s\xc8' ''; printf '\xcd%.0s' {1..17}; printf '\xbc\r\n'; }
expect_complete() {
    cmp -s <(tail -c 52 "$1") <(under_banner) || fail "$1 is not a whole bulletin"
}
# A bulletin with the scroll stop ends with the fixture's scroll-stop line.
expect_complete_stop() {
    cmp -s <(tail -c 13 "$1") <(printf 'Press a key\r\n') || fail "$1 does not end with the scroll-stop line"
}

# A text of N numbered lines, large enough that writing it takes a while.
big_text() { awk -v n="$1" 'BEGIN { for (i = 0; i < n; i++) printf "line %060d\r\n", i }' > "$2"; }

# Good bulletins in place (default all three), their bytes noted.
good_bulletins() {
    [ $# -gt 0 ] || set -- BLTG BLTM BLTA
    local f
    for f in "$@"; do printf 'the good %s bulletin\r\n' "$f" > "$f"; done
    note "$@"
}
leftovers() { find . -maxdepth 2 -name '.placardsmith-*' | sort; }
# Waits until a run is writing its new files (one of them holds bytes),
# polling with builtins only, so that the caller's next step (a signal) comes
# within microseconds, while the writing, which lasts a fraction of a second,
# goes on.
await_writing() {
    local i file
    for ((i = 0; i < 1000000; i++)); do
        for file in "$WORK"/.placardsmith-*; do [ -s "$file" ] && return 0; done
    done
    fail "never saw the new files being written"
    return 1
}
# Waits until the run has published the three bulletins of BLT (each whole).
await_published() {
    local i
    for ((i = 0; i < 1000; i++)); do
        { cmp -s <(tail -c 52 BLTG) <(under_banner) && cmp -s <(tail -c 52 BLTM) <(under_banner) &&
            cmp -s <(tail -c 52 BLTA) <(under_banner); } 2> /dev/null && return 0
        sleep 0.01
    done
    fail "the bulletins were never published"
    return 1
}
expect_no_leftovers() { [ -z "$(leftovers)" ] || fail "new files left behind: $(leftovers | tr '\n' ' ')"; }

# A bulletin with the date and time of its title row masked as the golden
# files of the fixture have them.
masked() { LC_ALL=C sed -E '2s/[0-9]{2}-[0-9]{2}-[0-9]{4}/MM-DD-YYYY/; 2s/[0-9]{2}:[0-9]{2}:[0-9]{2}/HH:MM:SS/' "$1"; }
# The three bulletins of the fixture's text are the hand-checked ones.
expect_golden() {
    local name
    for name in BLTG BLTM BLTA; do cmp -s <(masked "$name") "$FIXTURE/$name" || fail "$name is not the example's bulletin"; done
}

# concurrently CASE...: runs this script once for each case, all at the same
# time, and ends, failing when any of them failed. For the cases of a test
# that spend their time in the program's own pauses.
concurrently() {
    local cases=("$@") pids=() i status=0
    for i in "${!cases[@]}"; do
        bash "$0" "$BIN" "$SRC" "${cases[i]}" &
        pids[i]=$!
    done
    for i in "${!cases[@]}"; do wait "${pids[i]}" || { echo "FAIL: case ${cases[i]}" >&2; status=1; }; done
    exit "$status"
}
