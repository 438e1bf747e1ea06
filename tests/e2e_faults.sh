#!/usr/bin/env bash
# Faults and bad input, run as a script runs the program: every one ends with
# its exit code and report, and the text file is left byte for byte as it was.
# cases: full_disk file_size_limit stdout_full stdout_closed unreadable_input unreadable_config read_only_bulletin bulletin_directory keys_end every_byte long_lines ten_million_lines
set -u
BIN=$1
CASE=$3
WORK=$(mktemp -d /tmp/placard-faults.XXXXXX)
chmod 755 "$WORK"
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
FAILED=0
fail() { echo "FAIL: $*" >&2; FAILED=1; }

printf '%s\r\n' 1 15 7 14 G M A 1 "Test Board" "Jane Doe" "Press a key" > BULLET.CFG
printf 'Hello world\r\nSecond line\r\n' > BLT
before=$(sha256sum BLT | cut -d' ' -f1)

AS_NOBODY="setpriv --reuid=65534 --regid=65534 --clear-groups"

# Runs the program with "$" as its keys; sets CODE and ERR.
run() {
    local prefix=$1
    shift
    printf '$' > .keys
    CODE=0
    $prefix "$BIN" "$@" < .keys > .out 2> .err || CODE=$?
    ERR=$(cat .err)
}
expect_code() { [ "$CODE" = "$1" ] || fail "exit code $CODE, expected $1 ($ERR)"; }
expect_report() { [[ "$ERR" == *"$1"* ]] || fail "report '$ERR' lacks '$1'"; }

case "$CASE" in
full_disk)
    ln -s /dev/full BLTA
    run "" BLT
    expect_code 28; expect_report BLTA; expect_report "No space left on device"
    ;;
file_size_limit)
    # A bulletin file that outgrows the file-size limit fails with EFBIG (27).
    awk 'BEGIN { for (i = 0; i < 20000; i++) printf "%070d\r\n", i }' > BIG
    before=$(sha256sum BIG | cut -d' ' -f1)
    printf '$' > .keys
    CODE=0
    (ulimit -f 100; exec "$BIN" BIG < .keys > .out 2> .err) || CODE=$?
    ERR=$(cat .err)
    expect_code 27; expect_report BIG; expect_report "File too large"
    [ "$(sha256sum BIG | cut -d' ' -f1)" = "$before" ] || fail "the text file changed"
    before=$(sha256sum BLT | cut -d' ' -f1)
    ;;
stdout_full)
    # Standard output is no terminal, so nothing is written there to fail.
    printf '$' > .keys
    CODE=0
    "$BIN" BLT < .keys > /dev/full 2> .err || CODE=$?
    ERR=$(cat .err)
    expect_code 0
    [ -z "$ERR" ] || fail "report '$ERR' on a run that wrote nothing to standard output"
    for f in BLTG BLTM BLTA; do [ -s "$f" ] || fail "$f not made"; done
    ;;
stdout_closed)
    printf '$' > .keys
    CODE=0
    "$BIN" BLT < .keys >&- 2> .err || CODE=$?
    ERR=$(cat .err)
    expect_code 0
    for f in BLTG BLTM BLTA; do
        [ -s "$f" ] || fail "$f not made"
        grep -q $'\e\[?25' "$f" && fail "screen output landed in $f"
    done
    ;;
unreadable_input)
    chmod 000 BLT; chown -R 65534:65534 .
    run "$AS_NOBODY" BLT
    expect_code 252
    chmod 644 BLT
    ;;
unreadable_config)
    chmod 000 BULLET.CFG; chown -R 65534:65534 .
    run "$AS_NOBODY" BLT
    expect_code 252
    ls | grep -q BLTA && fail "a bulletin file was made"
    ;;
read_only_bulletin)
    printf 'old\r\n' > BLTM; chmod 444 BLTM; chown -R 65534:65534 .
    run "$AS_NOBODY" BLT
    expect_code 252
    [ "$(cat BLTM)" = "$(printf 'old\r')" ] || fail "the read-only file changed"
    ;;
bulletin_directory)
    mkdir BLTM
    run "" BLT
    expect_code 252
    ;;
keys_end)
    CODE=0
    "$BIN" BLT < /dev/null > .out 2> .err || CODE=$?
    ERR=$(cat .err)
    expect_code 254; expect_report keyboard
    ;;
every_byte)
    # Every byte but CR and Ctrl-Z (which end a line and the text) in one
    # line. Its LF comes before any CR, so the file has Unix line ends: the
    # LF ends the first line, whose TAB becomes blanks to column 17. The lone
    # high bytes are not UTF-8, so every other byte is carried unchanged.
    python3 -c "
import sys
line = bytes(b for b in range(256) if b not in (13, 26))
sys.stdout.buffer.write(line + b'\r\n' + b'\0\0 tail\r\n')" > BLT
    before=$(sha256sum BLT | cut -d' ' -f1)
    run "" BLT
    expect_code 0
    python3 - <<'PY' || fail "the rows do not carry the bytes unchanged"
rows = open('BLTA', 'rb').read().split(b'\r\n')
first = bytes(range(9)) + b' ' * 7
second = bytes(b for b in range(11, 256) if b not in (13, 26))
assert rows[3] == b' \xba ' + first + b' ' * (75 - len(first)) + b'\xba', rows[3][:20]
assert rows[4] == b' \xba ' + second + b'\xba', rows[4][:20]
assert rows[5] == b' \xba \0\0 tail' + b' ' * 68 + b'\xba', rows[5]
PY
    ;;
long_lines)
    python3 -c "
import sys
for i in range(3): sys.stdout.write(chr(65 + i) * 100000 + '\r\n')" > BLT
    before=$(sha256sum BLT | cut -d' ' -f1)
    run "" BLT
    expect_code 0
    python3 - <<'PY' || fail "long lines not cut to 255 characters"
rows = open('BLTA', 'rb').read().split(b'\r\n')
assert [len(r) for r in rows[3:6]] == [255] * 3, [len(r) for r in rows[3:6]]
assert rows[4] == b' \xba ' + b'B' * 252
assert len(rows) == 3 + 3 + 5 + 1
PY
    ;;
ten_million_lines)
    # The peak memory of a run does not grow with the text. The program's own
    # high-water mark is read from /proc while it runs (its pause after the
    # files are closed leaves time for a last reading).
    python3 - "$BIN" <<'PY' || fail "memory grew with the input"
import subprocess, sys, time
binary = sys.argv[1]
def peak(lines):
    name = 'T%d' % lines
    with open(name, 'wb') as f:
        chunk = b'line of text\r\n' * 1000
        for _ in range(lines // 1000): f.write(chunk)
    run = subprocess.Popen([binary, name], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
    run.stdin.write(b'$'); run.stdin.close()
    high = 0
    while run.poll() is None:
        try:
            with open('/proc/%d/status' % run.pid) as status:
                for line in status:
                    if line.startswith('VmHWM:'): high = max(high, int(line.split()[1]))
        except OSError:
            pass
        time.sleep(0.05)
    assert run.returncode == 0, run.returncode
    for suffix in ('', 'G', 'M', 'A'): subprocess.run(['rm', '-f', name + suffix])
    return high
small, large = peak(1000), peak(10000000)
print('peak KiB: 1,000 lines %d, 10,000,000 lines %d' % (small, large))
assert small > 0 and large - small <= 1024, (small, large)
PY
    ;;
*)
    fail "unknown case $CASE"
    ;;
esac
[ "$(sha256sum BLT | cut -d' ' -f1)" = "$before" ] || fail "the text file changed"
exit "$FAILED"
