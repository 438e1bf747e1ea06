#!/usr/bin/env bash
# --sauce: each bulletin ends with a Ctrl-Z and a SAUCE record that Debian's
# ansilove reads back (title, author, group, 80 columns, the rows), and its
# bytes before the Ctrl-Z are those of a run without --sauce.
set -u
export LC_ALL=C
BIN=$1
command -v ansilove >/dev/null || { echo "FAIL: ansilove is not installed (tools/install-test-tools.sh)" >&2; exit 1; }
WORK=$(mktemp -d /tmp/placard-sauce.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
FAILED=0
fail() { echo "FAIL: $*" >&2; FAILED=1; }

board="The Lighthouse Bulletin Board System of Harbour Town"  # 52 characters
printf '%s\r\n' 1 11 15 14 .ANS .MON .ASC 1 "$board" "Jane Doe" "[More]" > BULLET.CFG
printf 'Welcome aboard\r\nSecond line\r\n' > NEWS
"$BIN" --batch NEWS Y || fail "the plain run ended with $?"
mkdir plain && mv NEWS.ANS NEWS.MON NEWS.ASC plain/
"$BIN" --batch --sauce NEWS Y || fail "the --sauce run ended with $?"

masked() { sed -E 's/[0-9]{2}:[0-9]{2}:[0-9]{2}/HH:MM:SS/' "$1"; }
for file in NEWS.ANS NEWS.MON NEWS.ASC; do
    size=$(stat -c %s "plain/$file")
    [ "$(stat -c %s "$file")" = $((size + 129)) ] || fail "$file is not its bulletin, a Ctrl-Z and 128 bytes"
    cmp -s <(head -c "$size" "$file" | masked /dev/stdin) <(masked "plain/$file") || fail "$file's rows differ from a run without --sauce"
    [ "$(tail -c 129 "$file" | head -c 1 | od -An -tx1 | tr -d ' ')" = 1a ] || fail "$file has no Ctrl-Z before its record"
    rows=$(grep -c $'\r$' "plain/$file")
    ansilove -s "$file" > record 2>&1
    for want in "Title: ${board:0:35}" "Author: Jane Doe" "Group: ${board:0:20}" "Tinfo1: 80" "Tinfo2: $rows" "Datatype: 1"; do
        grep -qF "$want" record || fail "$file: ansilove shows no '$want': $(tr '\n' '|' < record)"
    done
    type=1
    [ "$file" = NEWS.ASC ] && type=0
    grep -q "^Filetype: $type\$" record || fail "$file: file type is not $type"
done
grep -qF "$board" NEWS.ASC || fail "the board name is cut in the bulletin itself"
exit $FAILED
