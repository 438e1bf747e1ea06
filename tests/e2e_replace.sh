#!/usr/bin/env bash
# Bulletin files replaced whole or not at all: runs that are interrupted or
# fail while good bulletins are in place leave those bulletins byte for byte
# as they were; a reader never sees a part of one; links, pipes, devices and
# folders that refuse new files are handled as a SysOp expects.
# cases: interrupt_TERM interrupt_INT interrupt_HUP interrupt_KILL full_tmpfs file_size_limit closed_pipe third_directory third_read_only reader links link_to_sibling link_to_text keeps_owner_and_mode in_place fifo devices
set -u
BIN=$1
CASE=$3
BENCH=$(dirname "$BIN")/placardsmith-bench
WORK=$(mktemp -d /tmp/placard-replace.XXXXXX)
chmod 755 "$WORK"
MOUNTED=""
cleanup() {
    cd /
    [ -n "$MOUNTED" ] && umount "$MOUNTED"
    rm -rf "$WORK"
}
trap cleanup EXIT
cd "$WORK"
FAILED=0
fail() { echo "FAIL: $*" >&2; FAILED=1; }
AS_NOBODY="setpriv --reuid=65534 --regid=65534 --clear-groups"

printf '%s\r\n' 1 15 7 14 G M A 1 "Test Board" "Jane Doe" "Press a key" > BULLET.CFG
printf 'Hello world\r\nSecond line\r\n' > BLT
# A text large enough that writing its bulletins takes a while.
big_text() { awk -v n="$1" 'BEGIN { for (i = 0; i < n; i++) printf "line %060d\r\n", i }' > "$2"; }

# Good bulletins in place, and a note of their bytes.
good_bulletins() {
    for f in BLTG BLTM BLTA; do printf 'the good %s bulletin\r\n' "$f" > "$f"; done
    sha256sum BLTG BLTM BLTA > .good
}
expect_good() { sha256sum --quiet -c .good || fail "an old bulletin changed ($1)"; }
leftovers() { find . -maxdepth 2 -name '.placardsmith-*' | sort; }
expect_no_leftovers() { [ -z "$(leftovers)" ] || fail "new files left behind: $(leftovers | tr '\n' ' ')"; }

# Runs the program with "$" as its keys; sets CODE and ERR.
run() {
    local prefix=$1
    shift
    printf '$' > .keys
    CODE=0
    $prefix timeout 60 "$BIN" "$@" < .keys > /dev/null 2> .err || CODE=$?
    ERR=$(cat .err)
}
expect_code() { [ "$CODE" = "$1" ] || fail "exit code $CODE, expected $1 ($ERR)"; }
# The last row of a bulletin without the scroll stop: the banner tab's bottom edge.
under_banner() { printf '%31s\xc8' ''; printf '\xcd%.0s' {1..17}; printf '\xbc\r\n'; }
expect_complete() {
    [ "$(tail -c 52 "$1" | od -An -tx1)" = "$(under_banner | od -An -tx1)" ] || fail "$1 is not a whole bulletin"
}

case "$CASE" in
interrupt_*)
    SIGNAL=${CASE#interrupt_}
    good_bulletins
    big_text 1000000 BIG
    cp BLTG BIGG; cp BLTM BIGM; cp BLTA BIGA
    sha256sum BIGG BIGM BIGA > .good
    printf '$' > .keys
    # Job control on, so that the background run does not start with SIGINT ignored.
    set -m
    "$BIN" BIG < .keys > /dev/null 2> .err &
    pid=$!
    # Once the new files are being written, the signal.
    for _ in $(seq 1500); do [ -n "$(leftovers)" ] && break; sleep 0.01; done
    [ -n "$(leftovers)" ] || fail "never saw the new files being written"
    kill -s "$SIGNAL" "$pid"
    wait "$pid"
    CODE=$?
    ERR=$(cat .err)
    expect_code $((128 + $(kill -l "$SIGNAL")))
    expect_good "SIG$SIGNAL"
    if [ "$SIGNAL" = KILL ]; then
        # Also for a bulletin that did not exist before the killed run.
        rm BIGM
        [ -n "$(leftovers)" ] || fail "SIGKILL left no new file (was it complete?)"
        # The next run of the same bulletin clears what the killed one left.
        printf 'Short now\r\n' > BIG
        run "" BIG
        expect_code 0
        for f in BIGG BIGM BIGA; do expect_complete "$f"; done
    fi
    expect_no_leftovers
    ;;
full_tmpfs)
    # A small file system of its own, filled by the run.
    mkdir disk
    mount -t tmpfs -o size=1m tmpfs disk || { fail "cannot mount a tmpfs (run as root)"; exit 1; }
    MOUNTED=$WORK/disk
    cp BULLET.CFG disk/
    cd disk
    good_bulletins
    big_text 5000 BLT
    printf '$' > ../.keys
    CODE=0
    "$BIN" BLT < ../.keys > /dev/null 2> ../.err || CODE=$?
    ERR=$(cat ../.err)
    expect_code 28
    [[ "$ERR" == *"No space left on device"* ]] || fail "report: $ERR"
    expect_good "full disk"
    expect_no_leftovers
    ;;
file_size_limit)
    good_bulletins
    big_text 20000 BLT
    printf '$' > .keys
    CODE=0
    (ulimit -f 100; exec "$BIN" BLT < .keys > /dev/null 2> .err) || CODE=$?
    ERR=$(cat .err)
    expect_code 27
    expect_good "file-size limit"
    expect_no_leftovers
    ;;
closed_pipe)
    # The preview's terminal goes away while the bulletins are written: a
    # pseudo-terminal whose other side is closed once the body rows show.
    good_bulletins
    big_text 300000 BLT
    CODE=$(python3 - "$BIN" 2> .err <<'PYTHON'
import os, pty, sys
pid, master = pty.fork()
if pid == 0:
    os.execv(sys.argv[1], [sys.argv[1], "BLT"])
def read_until(text):
    seen = b""
    while text not in seen:
        seen = seen[-64:] + os.read(master, 65536)
try:
    read_until(b"to continue")  # keys typed during the title are thrown away
    os.write(master, b"$")
    read_until(b"line 0")
except OSError:
    pass
os.close(master)
_, status = os.waitpid(pid, 0)
print(os.waitstatus_to_exitcode(status) if os.WIFEXITED(status) else 128 + os.WTERMSIG(status))
PYTHON
)
    ERR=$(cat .err)
    # The hang-up reaches the run as SIGHUP, or its next write fails.
    [ "$CODE" = 129 ] || [ "$CODE" = 5 ] || fail "exit code $CODE, expected 129 or 5 ($ERR)"
    expect_good "closed preview terminal"
    expect_no_leftovers
    ;;
third_directory | third_read_only)
    good_bulletins
    if [ "$CASE" = third_directory ]; then rm BLTA; mkdir BLTA; else chmod 444 BLTA; fi
    sha256sum BLTG BLTM > .good
    chown -R 65534:65534 .
    run "$AS_NOBODY" BLT
    expect_code 252
    expect_good "$CASE"
    [ "$CASE" = third_read_only ] && [ "$(cat BLTA)" != "$(printf 'the good BLTA bulletin\r')" ] && fail "the read-only file changed"
    expect_no_leftovers
    ;;
reader)
    # placardsmith-bench runs the same pipeline without the title's pauses;
    # a reader loops over the colour bulletin while it is rewritten with two
    # texts in turn, and every read must be one whole bulletin.
    [ -x "$BENCH" ] || { fail "no $BENCH"; exit 1; }
    big_text 20 SHORT
    big_text 20000 LONG
    cp SHORT SHORTTEXT
    "$BENCH" SHORT || fail "first run"
    python3 - "$BENCH" <<'PY' || fail "a reader saw a part of a bulletin"
import shutil, subprocess, sys, threading
bench = sys.argv[1]
shapes = {3 + 20 + 5 + 1, 3 + 20000 + 5 + 1}
done = threading.Event()
bad, reads = [], [0]
under = b' ' * 31 + b'\xc8' + b'\xcd' * 17 + b'\xbc\r\n'
def reader():
    while not done.is_set():
        data = open('SHORTG', 'rb').read()
        reads[0] += 1
        if not data.endswith(under) or len(data.split(b'\r\n')) not in shapes:
            bad.append(len(data))
thread = threading.Thread(target=reader)
thread.start()
for i in range(30):
    shutil.copyfile('LONG' if i % 2 == 0 else 'SHORTTEXT', 'SHORT')
    assert subprocess.run([bench, 'SHORT']).returncode == 0
done.set()
thread.join()
print('reads: %d, partial: %d' % (reads[0], len(bad)))
assert reads[0] > 100 and not bad, bad[:5]
PY
    ;;
links)
    # A link to a file elsewhere: the file replaced there, the link kept. A
    # dangling link: its target created.
    mkdir elsewhere
    printf 'old\r\n' > elsewhere/COLOR
    chmod 604 elsewhere/COLOR
    ln -s "$WORK/elsewhere/COLOR" BLTG
    ln -s elsewhere/MONO BLTM
    run "" BLT Y
    expect_code 0
    [ -L BLTG ] && [ -L BLTM ] || fail "a link was replaced by a file"
    expect_complete_stop() { [ "$(tail -c 13 "$1")" = "$(printf 'Press a key\r\n')" ] || fail "$1 is not a whole bulletin"; }
    expect_complete_stop elsewhere/COLOR
    expect_complete_stop elsewhere/MONO
    [ "$(stat -c %a elsewhere/COLOR)" = 604 ] || fail "mode $(stat -c %a elsewhere/COLOR), expected 604"
    expect_no_leftovers
    ;;
link_to_sibling | link_to_text)
    # NEWS.ANS -> NEWS.MON, NEWS.MON not there yet; or a bulletin name that
    # leads to the text file: refused, nothing touched.
    if [ "$CASE" = link_to_sibling ]; then ln -s BLTM BLTG; else ln -s BLT BLTA; fi
    ls -l > .before
    sha256sum BLT > .good
    run "" BLT
    expect_code 252
    sha256sum --quiet -c .good || fail "the text file changed"
    ls -l > .after
    cmp -s .before .after || fail "files changed: $(diff .before .after | tr '\n' ' ')"
    ;;
keeps_owner_and_mode)
    good_bulletins
    chown 65534:100 BLTG
    chmod 640 BLTG
    chmod 604 BLTM
    inode=$(stat -c %i BLTG)
    run "" BLT
    expect_code 0
    [ "$(stat -c '%u:%g %a' BLTG)" = "65534:100 640" ] || fail "BLTG is $(stat -c '%u:%g %a' BLTG)"
    [ "$(stat -c %a BLTM)" = 604 ] || fail "BLTM mode $(stat -c %a BLTM)"
    [ "$(stat -c %i BLTG)" != "$inode" ] || fail "BLTG was written in place"
    for f in BLTG BLTM BLTA; do expect_complete "$f"; done
    ;;
in_place)
    # A folder the run may not write, with bulletin files it may: written in place.
    good_bulletins
    chown 65534:65534 BLTG BLTM BLTA BULLET.CFG
    inode=$(stat -c %i BLTM)
    run "$AS_NOBODY" BLT
    expect_code 0
    for f in BLTG BLTM BLTA; do expect_complete "$f"; done
    [ "$(stat -c %i BLTM)" = "$inode" ] || fail "BLTM is a new file"
    ;;
fifo)
    mkfifo BLTM
    run "" BLT
    expect_code 252
    [[ "$ERR" == *BLTM* ]] || fail "report does not name BLTM: $ERR"
    [ -e BLTG ] || [ -e BLTA ] && fail "a bulletin file was made"
    expect_no_leftovers
    ;;
devices)
    ln -s /dev/null BLTM
    run "" BLT
    expect_code 0
    expect_complete BLTG
    expect_complete BLTA
    [ -L BLTM ] && [ -c BLTM ] || fail "/dev/null link changed"
    rm BLTM
    good_bulletins
    rm BLTA
    ln -s /dev/full BLTA
    sha256sum BLTG BLTM > .good
    run "" BLT
    expect_code 28
    expect_good "/dev/full"
    expect_no_leftovers
    ;;
*)
    fail "unknown case $CASE"
    ;;
esac
exit "$FAILED"
