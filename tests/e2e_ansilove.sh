#!/usr/bin/env bash
# The colour bulletins rendered by Debian's ansilove, the BBS art renderer:
# the picture is 80 columns of its 8-pixel font wide and one 16-pixel line
# high for every row the bulletin draws (a row pushed past column 80 wraps).
# cases: example long_lines
source "$(dirname "$0")/e2e_lib.sh"
export LC_ALL=C
command -v ansilove > /dev/null || { fail "ansilove is not installed (tools/install-test-tools.sh)"; finish; }
fixture
case "$CASE" in
example) cp "$SRC/examples/NEWS" BLT ;;
long_lines) printf 'A short line\r\n%090d\r\n%170d\r\nThe end\r\n' 0 0 > BLT ;;
esac
run BLT Y
expect_code 0
ansilove -q -o picture.png BLTG > /dev/null || { fail "ansilove could not render BLTG"; finish; }

# Rows drawn: each CR LF row, its colour sequences left out, takes a line for
# every 80 columns it is wide (at least one).
rows=$(sed -e $'s/\r$//' -e $'s/\e\\[[0-9;]*[A-Za-z]//g' BLTG |
    awk '{ n = int((length($0) + 79) / 80); rows += n < 1 ? 1 : n } END { print rows }')
size=$(od -An -tu1 -j16 -N8 picture.png | awk '{ print ($1 * 16777216 + $2 * 65536 + $3 * 256 + $4), ($5 * 16777216 + $6 * 65536 + $7 * 256 + $8) }')
expected="640 $((rows * 16))"
[ "$size" = "$expected" ] || fail "picture is $size pixels, expected $expected ($rows rows)"
finish
