#!/usr/bin/env bash
# Bash completion as a SysOp's shell runs it: options before the text file,
# "--" ending them, text files for the first operand, Y for the second.
set -u
BIN=$1
SOURCE=$2
WORK=$(mktemp -d /tmp/placard-completion.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
touch NEWS NOTES -- -x
# shellcheck source=/dev/null
source "$SOURCE/packaging/placardsmith.bash-completion"
compopt() { :; }  # only meaningful inside a real completion
FAILED=0

# The words typed so far (the last one the word being completed), and the
# candidates expected, sorted and joined by blanks.
expect() {
    local expected=$1
    shift
    COMP_WORDS=("$BIN" "$@")
    COMP_CWORD=$#
    _placardsmith
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | xargs)
    [ "$got" = "$expected" ] || { echo "FAIL: placardsmith $* -> '$got', expected '$expected'" >&2; FAILED=1; }
}

expect "--batch" --ba
expect "-- --batch --cp437 --help --html --png --sauce --version --view -V -b -h" -
expect "NEWS NOTES" N
expect "NEWS NOTES" --batch N
expect "-x" -- -
expect "Y" NEWS ""
expect "Y" --batch NEWS y
expect "" NEWS Y ""
expect "NEWS NOTES" --view NEWS N
exit $FAILED
