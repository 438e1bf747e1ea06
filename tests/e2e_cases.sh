#!/usr/bin/env bash
# One case of a table in tests/cases/: a batch run in a folder holding the
# example fixture. A case is one line,
#     name | setup | arguments | exit code | text | text ...
# the setup a shell command with the harness's helpers (tests/e2e_lib.sh),
# the arguments shell words. A run that fails leaves the folder as it was
# and writes nothing on standard output and one line on standard error that
# holds every text; a run that succeeds writes nothing on standard output,
# and on standard error nothing, or with texts the notes that hold them,
# which the same run with --quiet leaves out.
# Usage: e2e_cases.sh BINARY SOURCE_DIR TABLE CASE
source "$(dirname "$0")/e2e_lib.sh" "$1" "$2" "$4"
TABLE=$SRC/tests/cases/$3.txt

trim() { local text=$1; text=${text#"${text%%[! ]*}"}; printf '%s' "${text%"${text##*[! ]}"}"; }

line=$(grep -E "^$CASE +\|" "$TABLE") || { fail "no case $CASE in $TABLE"; finish; }
IFS='|' read -r _ setup args code texts_line <<< "$line"
IFS='|' read -r -a texts <<< "$texts_line"
for i in "${!texts[@]}"; do texts[i]=$(trim "${texts[i]}"); done
code=$(trim "$code")

fixture
note BLT
eval "$setup"
eval "ARGS=($args)"
listing() { ls -lA --time-style=full-iso "$WORK"; }
before=$(listing)
run "${ARGS[@]}"
expect_code "$code"
[ -s "$LOG/out" ] && fail "something was written to standard output"
if [ "$code" = 0 ] && [ "${#texts[@]}" = 0 ]; then
    [ -s "$LOG/err" ] && fail "standard error: $ERR"
elif [ "$code" = 0 ]; then
    for text in "${texts[@]}"; do [[ "$ERR" == *"$text"* ]] || fail "the notes '$ERR' lack '$text'"; done
    grep -qv '^placardsmith: ' "$LOG/err" && fail "a line of the notes is not the program's: $ERR"
    run --quiet "${ARGS[@]}"
    expect_code 0
    [ -s "$LOG/err" ] && fail "--quiet left notes: $ERR"
else
    expect_stderr "${texts[@]}"
    [ "$(listing)" = "$before" ] || fail "the folder changed: $(diff <(echo "$before") <(listing) | tr '\n' ' ')"
fi
expect_unchanged "a file the run only reads, or a file it refused"
finish
