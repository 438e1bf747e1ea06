#!/usr/bin/env bash
# Bash completion as a SysOp's shell runs it: options before the text file,
# "--" ending them, text files for the first operand, Y for the second.
source "$(dirname "$0")/e2e_lib.sh"
touch NEWS NOTES -- -x
# shellcheck source=/dev/null
source "$SRC/packaging/placardsmith.bash-completion"
compopt() { :; }  # only meaningful inside a real completion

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
    [ "$got" = "$expected" ] || fail "placardsmith $* -> '$got', expected '$expected'"
}

expect "--batch" --ba
expect "-- --batch --check --config --cp437 --date-format --help --html --output --png --quiet --sauce --version --view --wrap -V -b -c -h -o -q -w" -
expect "--wrap" --wr
expect "NEWS NOTES" N
expect "NEWS NOTES" --batch N
expect "-x" -- -
expect "Y" NEWS ""
expect "Y" --batch NEWS y
expect "" NEWS Y ""
expect "NEWS NOTES" --view NEWS N
expect "NEWS NOTES" --check NEWS N
expect "NEWS NOTES" NEWS.ANS --check N
# An option's value is a file, and no operand.
expect "NEWS NOTES" -c N
expect "NEWS NOTES" --config = N
expect "Y" --config NEWS NOTES ""
expect "DD-MM-YYYY DD.MM.YYYY MM-DD-YYYY YYYY-MM-DD" --date-format ""
expect "DD-MM-YYYY DD.MM.YYYY" --date-format = D
expect "NEWS NOTES" --date-format DD.MM.YYYY N
finish
