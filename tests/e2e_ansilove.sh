#!/usr/bin/env bash
# The colour bulletins rendered by Debian's ansilove, the BBS art renderer:
# the picture is 80 columns of its 8-pixel font wide and one 16-pixel line
# high for every row the bulletin draws (a row pushed past column 80 wraps).
# cases: example long_lines
set -u
export LC_ALL=C
BIN=$1
SOURCE=$2
CASE=$3
command -v ansilove >/dev/null || { echo "FAIL: ansilove is not installed (tools/install-test-tools.sh)" >&2; exit 1; }
WORK=$(mktemp -d /tmp/placard-ansilove.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

cp "$SOURCE/examples/BULLET.CFG" .
case "$CASE" in
example) cp "$SOURCE/examples/NEWS" TEXT ;;
long_lines)
    {
        printf 'A short line\r\n'
        printf '%090d\r\n' 0
        printf '%170d\r\n' 0
        printf 'The end\r\n'
    } > TEXT
    ;;
esac
"$BIN" --batch TEXT Y || { echo "FAIL: the run ended with $?" >&2; exit 1; }
ansilove -q -o picture.png TEXT.ANS > /dev/null || { echo "FAIL: ansilove could not render TEXT.ANS" >&2; exit 1; }

# Rows drawn: each CR LF row, its colour sequences left out, takes a line for
# every 80 columns it is wide (at least one).
rows=$(sed -e $'s/\r$//' -e $'s/\e\\[[0-9;]*[A-Za-z]//g' TEXT.ANS |
    awk '{ n = int((length($0) + 79) / 80); rows += n < 1 ? 1 : n } END { print rows }')
size=$(od -An -tu1 -j16 -N8 picture.png | awk '{ print ($1 * 16777216 + $2 * 65536 + $3 * 256 + $4), ($5 * 16777216 + $6 * 65536 + $7 * 256 + $8) }')
expected="640 $((rows * 16))"
[ "$size" = "$expected" ] || { echo "FAIL: picture is $size pixels, expected $expected ($rows rows)" >&2; exit 1; }
echo "ok: $size pixels, $rows rows"
