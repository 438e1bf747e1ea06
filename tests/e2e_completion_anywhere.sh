#!/usr/bin/env bash
# Bash completion with options anywhere: options after the operands, a file
# name after -o and --output, and neither an option nor the value of -o
# counted as an operand. Each case: the candidates expected (sorted, joined
# by blanks), "|", then the words typed, the last one being completed.
set -u
SOURCE=$2
WORK=$(mktemp -d /tmp/placard-completion-anywhere.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1
touch NEWS NOTES
# shellcheck source=/dev/null
source "$SOURCE/packaging/placardsmith.bash-completion"
compopt() { :; }  # only meaningful inside a real completion

FAILED=0
while IFS='|' read -r expected typed; do
    read -ra COMP_WORDS <<< "$1 $typed"
    # A case ending in a blank completes an empty word.
    [[ $typed == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _placardsmith
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | xargs)
    [ "$got" = "$expected" ] || { echo "FAIL: placardsmith$typed -> '$got', expected '$expected'" >&2; FAILED=1; }
done <<'CASES'
--output| --ou
--quiet| NEWS Y --q
-o| NEWS -o
NEWS NOTES| -o N
NEWS NOTES| --batch --output N
NEWS NOTES| --output = N
NEWS NOTES| --output =
NEWS NOTES| -o X N
Y| -o X NEWS 
Y| NEWS -o X 
Y| NEWS --output = X 
Y| --output=X NEWS 
Y| -oX -q NEWS 
| NEWS -o X Y 
| -- NEWS -q
CASES
exit $FAILED
