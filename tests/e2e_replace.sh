#!/usr/bin/env bash
# Bulletin files replaced whole or not at all: batch runs that are
# interrupted or fail while good bulletins are in place leave those bulletins
# byte for byte as they were; a reader never sees a part of one; links and
# devices are handled as a SysOp expects. (Runs refused before anything is
# written are the table cases/reasons.txt.)
# Faults at the moment of publishing are made with strace, which slows or
# fails the renames (tools/install-test-tools.sh installs it).
# cases: interrupt_TERM interrupt_INT interrupt_HUP interrupt_KILL full_tmpfs file_size_limit reader links keeps_owner_and_mode in_place devices large rename_fails no_exchange signal_after_renames mount_point full_in_place strangers_pipe
source "$(dirname "$0")/e2e_lib.sh"
fixture

# The cases that need strace or root say so and pass where they cannot run.
need_strace() {
    command -v strace > /dev/null && return 0
    echo "strace is not installed (tools/install-test-tools.sh installs it): $CASE is left out"
    finish
}
need_root() {
    [ "$(id -u)" = 0 ] && return 0
    echo "$CASE mounts a file system, which needs root: left out"
    finish
}
# traced STRACE-OPTIONS... -- ARGS...: run ARGS as run does, under strace with
# those options (its injections). LeakSanitizer cannot trace a traced program.
traced() {
    local options=()
    while [ "$1" != -- ]; do options+=("$1"); shift; done
    shift
    CODE=0
    ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -f -qq -o "$LOG/trace" "${options[@]}" \
        "${PREFIX[@]}" "$RUN_BIN" --batch "$@" <&- > "$LOG/out" 2> "$LOG/err" || CODE=$?
    ERR=$(cat "$LOG/err")
}
# Root's bulletins, mode 0666, in a sticky folder of root's on a small file
# system of its own, for a run of the unprivileged user: they are rewritten
# in place, and the new files beside them fill the file system half way.
in_place_on_small_disk() {
    unprivileged
    mkdir disk
    mount -t tmpfs -o size=4m tmpfs disk || stop "cannot mount a tmpfs"
    AT_EXIT+=("umount $(printf '%q' "$WORK/disk")")
    chmod 1777 disk
    cp BULLET.CFG disk/
    cd disk
    good_bulletins
    chmod 666 BLTG BLTM BLTA
    big_text 9000 BLT
    chmod 644 BLT BULLET.CFG
}

case "$CASE" in
interrupt_*)
    SIGNAL=${CASE#interrupt_}
    big_text 1000000 BIG
    good_bulletins BIGG BIGM BIGA
    # Job control on, so that the background run does not start with SIGINT ignored.
    set -m
    "$BIN" --batch BIG <&- > /dev/null 2> "$LOG/err" &
    pid=$!
    # Once the new files are being written, the signal.
    await_writing
    kill -s "$SIGNAL" "$pid"
    CODE=0
    wait "$pid" || CODE=$?
    ERR=$(cat "$LOG/err")
    expect_code $((128 + $(kill -l "$SIGNAL")))
    expect_unchanged "SIG$SIGNAL"
    if [ "$SIGNAL" = KILL ]; then
        # Also for a bulletin that did not exist before the killed run.
        rm BIGM
        [ -n "$(leftovers)" ] || fail "SIGKILL left no new file (was it complete?)"
        # The next run of the same bulletin clears what the killed one left.
        printf 'Short now\r\n' > BIG
        run BIG
        expect_code 0
        for f in BIGG BIGM BIGA; do expect_complete "$f"; done
    fi
    expect_no_leftovers
    ;;
full_tmpfs)
    # A small file system of its own, filled by the run.
    mkdir disk
    mount -t tmpfs -o size=1m tmpfs disk || { fail "cannot mount a tmpfs (run as root)"; finish; }
    AT_EXIT+=("umount $(printf '%q' "$WORK/disk")")
    cp BULLET.CFG disk/
    cd disk
    good_bulletins
    big_text 5000 BLT
    run BLT
    expect_code 28
    expect_stderr "No space left on device"
    expect_unchanged "full disk"
    expect_no_leftovers
    ;;
file_size_limit)
    # A bulletin file that outgrows the file-size limit fails with EFBIG (27).
    good_bulletins
    big_text 20000 BLT
    note BLT
    (ulimit -f 100; run BLT; exit "$CODE") || CODE=$?
    ERR=$(cat "$LOG/err")
    expect_code 27
    expect_stderr BLT "File too large"
    expect_unchanged "file-size limit"
    expect_no_leftovers
    ;;
reader)
    # A reader loops over the colour bulletin while placardsmith-bench (the
    # same pipeline, without the fsyncs) rewrites it with two texts in turn:
    # every read must be one whole bulletin, of the one text or the other.
    BENCH=$(dirname "$BIN")/placardsmith-bench
    [ -x "$BENCH" ] || { fail "no $BENCH"; finish; }
    big_text 20 SHORTTEXT
    big_text 20000 LONG
    cp SHORTTEXT SHORT
    "$BENCH" SHORT || fail "first run"
    reader() {
        local reads=0 rows
        while [ ! -e "$LOG/done" ]; do
            cat SHORTG > "$LOG/read"
            rows=$(wc -l < "$LOG/read")
            { [ "$rows" = $((3 + 20 + 5)) ] || [ "$rows" = $((3 + 20000 + 5)) ]; } &&
                cmp -s <(tail -c 52 "$LOG/read") <(under_banner) || echo "$rows rows" >> "$LOG/bad"
            reads=$((reads + 1))
            echo "$reads" > "$LOG/reads"
        done
    }
    reads() { cat "$LOG/reads" 2> /dev/null || echo 0; }
    reader &
    # At least 30 rewrites, and on until the reader has read more than 100 times.
    for i in $(seq 1000); do
        if [ $((i % 2)) = 1 ]; then cp LONG SHORT; else cp SHORTTEXT SHORT; fi
        "$BENCH" SHORT || fail "run $i"
        [ "$i" -ge 30 ] && [ "$(reads)" -gt 100 ] && break
    done
    touch "$LOG/done"
    wait
    [ "$(reads)" -gt 100 ] || fail "only $(reads) reads"
    [ -s "$LOG/bad" ] && fail "a reader saw a part of a bulletin: $(head -3 "$LOG/bad" | tr '\n' ' ')"
    ;;
links)
    # A link to a file elsewhere: the file replaced there, the link kept. A
    # dangling link: its target created.
    mkdir elsewhere
    printf 'old\r\n' > elsewhere/COLOR
    chmod 604 elsewhere/COLOR
    ln -s "$WORK/elsewhere/COLOR" BLTG
    ln -s elsewhere/MONO BLTM
    run BLT Y
    expect_code 0
    [ -L BLTG ] && [ -L BLTM ] || fail "a link was replaced by a file"
    expect_complete_stop elsewhere/COLOR
    expect_complete_stop elsewhere/MONO
    [ "$(stat -c %a elsewhere/COLOR)" = 604 ] || fail "mode $(stat -c %a elsewhere/COLOR), expected 604"
    expect_no_leftovers
    ;;
keeps_owner_and_mode)
    good_bulletins
    chown 65534:100 BLTG
    chmod 640 BLTG
    chmod 604 BLTM
    inode=$(stat -c %i BLTG)
    run BLT
    expect_code 0
    [ "$(stat -c '%u:%g %a' BLTG)" = "65534:100 640" ] || fail "BLTG is $(stat -c '%u:%g %a' BLTG)"
    [ "$(stat -c %a BLTM)" = 604 ] || fail "BLTM mode $(stat -c %a BLTM)"
    [ "$(stat -c %i BLTG)" != "$inode" ] || fail "BLTG was written in place"
    for f in BLTG BLTM BLTA; do expect_complete "$f"; done
    ;;
in_place)
    # A folder the run may not write, with bulletin files it may: written in place.
    good_bulletins
    unprivileged
    chown root:root "$WORK"
    inode=$(stat -c %i BLTM)
    run BLT
    expect_code 0
    for f in BLTG BLTM BLTA; do expect_complete "$f"; done
    [ "$(stat -c %i BLTM)" = "$inode" ] || fail "BLTM is a new file"
    ;;
devices)
    ln -s /dev/null BLTM
    run BLT
    expect_code 0
    expect_complete BLTG
    expect_complete BLTA
    [ -L BLTM ] && [ -c BLTM ] || fail "/dev/null link changed"
    rm BLTM
    good_bulletins BLTG BLTM
    rm BLTA
    ln -s /dev/full BLTA
    run BLT
    expect_code 28
    expect_unchanged "/dev/full"
    expect_no_leftovers
    ;;
large)
    # Bulletins of several MiB, whose writing to the disk starts while they
    # grow: each one whole, every line of the text in its row, in order.
    big_text 100000 BLT
    run BLT
    expect_code 0
    for f in BLTG BLTM BLTA; do expect_complete "$f"; done
    [ "$(stat -c %s BLTA)" -gt $((4 * 1024 * 1024)) ] || fail "BLTA has only $(stat -c %s BLTA) bytes"
    cmp -s <(grep -ao 'line [0-9]*' BLTA) <(awk 'BEGIN { for (i = 0; i < 100000; i++) printf "line %060d\n", i }') ||
        fail "BLTA lacks lines of the text or has them out of order"
    ;;
rename_fails)
    # The second rename fails: the first is undone, and the set is the old one.
    need_strace
    good_bulletins
    traced -e trace=renameat,renameat2 -e inject=renameat,renameat2:error=EBUSY:when=2 -- BLT
    expect_code 16
    expect_stderr "BLTM: rename failed: error 16 (Device or resource busy)"
    expect_unchanged "a failed rename"
    expect_no_leftovers
    ;;
no_exchange)
    # A file system that cannot exchange two names: the old file is kept
    # under a second name until the set is complete. A failed second rename
    # puts the first bulletin back; without the failure the set is published.
    need_strace
    good_bulletins BLTG BLTM
    traced -e trace=renameat2,renameat -e inject=renameat2:error=EINVAL -e inject=renameat:error=EXDEV:when=2 -- BLT
    expect_code 18
    expect_stderr "BLTM: rename failed: error 18"
    expect_unchanged "a failed rename without exchanges"
    [ -e BLTA ] && fail "BLTA was made"
    expect_no_leftovers
    traced -e trace=renameat2 -e inject=renameat2:error=EINVAL -- BLT
    expect_code 0
    for f in BLTG BLTM BLTA; do expect_complete "$f"; done
    expect_no_leftovers
    ;;
signal_after_renames)
    # The renames slowed down, a signal while they go on: it waits until the
    # last one has gone through, and the run, its set published, ends with 0.
    need_strace
    good_bulletins
    old=$(stat -c %i BLTG)
    ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -f -qq -o "$LOG/trace" -e trace=renameat,renameat2 \
        -e inject=renameat,renameat2:delay_enter=300000 "$BIN" --batch BLT <&- > /dev/null 2> "$LOG/err" &
    tracer=$!
    for ((i = 0; i < 1000; i++)); do [ "$(stat -c %i BLTG)" != "$old" ] && break; sleep 0.01; done
    kill -s TERM "$(pgrep -P "$tracer")"
    CODE=0
    wait "$tracer" || CODE=$?
    ERR=$(cat "$LOG/err")
    expect_code 0
    expect_stderr "interrupted after the new files were published: they are complete and in place"
    for f in BLTG BLTM BLTA; do expect_complete "$f"; done
    expect_no_leftovers
    ;;
mount_point)
    # A file mounted on a bulletin's name (a container's bind mount) cannot be
    # renamed over: it is rewritten in place, and the set is whole.
    need_root
    good_bulletins
    printf 'the mounted file\r\n' > "$LOG/mounted"
    mount --bind "$LOG/mounted" BLTM || stop "cannot bind-mount a file"
    AT_EXIT+=("umount $(printf '%q' "$WORK/BLTM")")
    run BLT
    expect_code 0
    for f in BLTG BLTM BLTA; do expect_complete "$f"; done
    expect_complete "$LOG/mounted"
    expect_no_leftovers
    ;;
full_in_place)
    # The rewrites do not fit: their space is reserved before the first byte
    # is written, so the run fails with every bulletin whole. Where the file
    # system reserves no space, the free space is checked for them all.
    need_root
    in_place_on_small_disk
    run BLT
    expect_code 28
    expect_stderr "reservation of space failed" "No space left on device"
    expect_unchanged "a full disk under rewrites"
    expect_no_leftovers
    need_strace
    traced -e trace=fallocate -e inject=fallocate:error=EOPNOTSUPP -- BLT
    expect_code 28
    expect_stderr "reservation of space failed" "No space left on device"
    expect_unchanged "a full disk under rewrites, no reservation"
    expect_no_leftovers
    ;;
strangers_pipe)
    # In a sticky folder, another user's pipe at a bulletin's name, held open
    # and never read: root's run, with more to write than a pipe holds,
    # refuses it at once, before any file is made.
    chmod 1777 "$WORK"
    big_text 2000 BLT
    setpriv --reuid=65534 --regid=65534 --clear-groups mkfifo BLTM
    setpriv --reuid=65534 --regid=65534 --clear-groups bash -c 'exec sleep 600 <> BLTM' &
    holder=$!
    AT_EXIT+=("kill $holder")
    for ((i = 0; i < 1000; i++)); do [[ "$(ls -l "/proc/$holder/fd" 2> /dev/null)" == *BLTM* ]] && break; sleep 0.01; done
    PREFIX=(timeout 10)
    run BLT
    expect_code 252
    expect_stderr "BLTM: the named pipe BLTM belongs to nobody (user 65534)" "chown root BLTM"
    [ -e BLTG ] || [ -e BLTA ] && fail "a bulletin was made"
    expect_no_leftovers
    ;;
*)
    fail "unknown case"
    ;;
esac
finish
