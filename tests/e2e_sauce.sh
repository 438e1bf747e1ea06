#!/usr/bin/env bash
# --sauce: each bulletin ends with a Ctrl-Z and a SAUCE record that Debian's
# ansilove reads back (title, author, group, 80 columns, the rows), and its
# bytes before the Ctrl-Z are those of a run without --sauce.
source "$(dirname "$0")/e2e_lib.sh"
export LC_ALL=C
command -v ansilove > /dev/null || { fail "ansilove is not installed (tools/install-test-tools.sh)"; finish; }
fixture
board="The Lighthouse Bulletin Board System of Harbour Town"  # 52 characters
config_line 9 "$board"
run BLT Y
expect_code 0
mkdir plain && mv BLTG BLTM BLTA plain/
run --sauce BLT Y
expect_code 0

for file in BLTG BLTM BLTA; do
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
    [ "$file" = BLTA ] && type=0
    grep -q "^Filetype: $type\$" record || fail "$file: file type is not $type"
done
grep -qF "$board" BLTA || fail "the board name is cut in the bulletin itself"
finish
