#!/usr/bin/env bash
# The self-check as it meets a changed program: copies of the built program,
# one byte of code flipped, run in folders of their own, some as an
# unprivileged user, some through a copy of the dynamic loader.
# Usage: e2e_self_check.sh BINARY SOURCE_DIR
source "$(dirname "$0")/e2e_lib.sh"
export LC_ALL=C
binary=$BIN
work=$WORK

[ -f "$binary" ] || { fail "no program at $binary"; finish; }
[ "$(id -u)" -eq 0 ] || { fail "must run as root to switch to an unprivileged user"; finish; }

# A byte of code that runs only after the self-check (the pipeline's, which
# whole-program optimisation keeps as a function of its own),
# as a file offset: its address less its loaded segment's address, plus the
# segment's offset.
code_offset() {
    local symbol address type offset virtual physical size _
    symbol=$(nm --defined-only "$1" | grep RunBulletin | grep -v '\.cold' | head -1)
    address=$((0x${symbol%% *} + 8))
    while read -r type offset virtual physical size _; do
        [ "$type" = LOAD ] && [ $((virtual)) -le "$address" ] && [ "$address" -lt $((virtual + size)) ] &&
            echo $((address - virtual + offset))
    done < <(readelf -lW "$1")
}
flip_at=$(code_offset "$binary")
[ -n "$flip_at" ] || { fail "no code byte found to flip"; finish; }

# A copy of the program in a new folder with the given mode; "flipped" changes one byte of its code.
copy() {
    local dir=$work/$1 how=$2 mode=$3
    mkdir "$dir"
    cp "$binary" "$dir/placardsmith"
    chmod "$mode" "$dir/placardsmith"
    if [ "$how" = flipped ]; then
        local byte
        byte=$(od -An -tu1 -j "$flip_at" -N 1 "$dir/placardsmith" | tr -d ' ')
        printf "\\$(printf '%03o' $((byte ^ 0x01)))" |
            dd of="$dir/placardsmith" bs=1 seek="$flip_at" conv=notrunc status=none
    fi
    echo "$dir"
}

# What the run reported on standard error (standard output is no terminal,
# so nothing is drawn there).
reported() { cat "$work/err"; }

# Runs the copy in a batch run in its own folder (no BULLET.CFG there), keys
# from /dev/null, its reports into a file; LOADER, when set, is the dynamic
# loader it is started through. ATTENDED set: without --batch.
LOADER=""
ATTENDED=""
run_copy() {
    local dir=$1
    shift
    local how=(--batch NEWS)
    [ -n "$ATTENDED" ] && how=()
    (cd "$dir" && timeout 30 "$@" $LOADER "$dir/placardsmith" "${how[@]}" </dev/null >"$work/screen" 2>"$work/err")
}

# The unchanged program passes and goes on to read BULLET.CFG, which is missing (252).
dir=$(copy intact unchanged 755)
run_copy "$dir"
status=$?
[ "$status" -eq 252 ] || fail "unchanged copy ended with $status, expected 252 (no BULLET.CFG)"
[ -f "$dir/placardsmith" ] || fail "unchanged copy removed itself"
reported | grep -qi 'altered' && fail "unchanged copy reported an alteration"

# A flipped copy in a folder it may write, attended: erased, the notice
# (drawn nowhere, standard output being no terminal), 255.
dir=$(copy erased flipped 755)
ATTENDED=yes run_copy "$dir"
status=$?
[ "$status" -eq 255 ] || fail "flipped copy ended with $status, expected 255"
[ -e "$dir/placardsmith" ] && fail "flipped copy was not erased"
reported | grep -qi 'altered' || fail "flipped copy: no report of the alteration"
reported | grep -qF "$dir/placardsmith:" || fail "flipped copy: the report does not name the program file"
[ "$(wc -l <"$work/err")" -eq 1 ] || fail "flipped copy: the report is not one line"
reported | grep -qi 'has been removed' || fail "flipped copy: report does not say it was removed"
reported | grep -qi 'not be removed' && fail "flipped copy: report says it could not be removed"

# The same in a batch run: no screen and no pause, the same report and 255.
dir=$(copy erased-batch flipped 755)
run_copy "$dir"
status=$?
[ "$status" -eq 255 ] || fail "flipped copy in a batch run ended with $status, expected 255"
[ -e "$dir/placardsmith" ] && fail "flipped copy in a batch run was not erased"
reported | grep -qF "$dir/placardsmith: the program file has been found altered or infected and has been removed" ||
    fail "flipped copy in a batch run: report '$(reported)'"

# A flipped copy in a folder the unprivileged user cannot write: it stays, and
# the notice says so; still 255.
dir=$(copy kept flipped 755)
run_copy "$dir" setpriv --reuid=65534 --regid=65534 --clear-groups
status=$?
[ "$status" -eq 255 ] || fail "undeletable flipped copy ended with $status, expected 255"
[ -f "$dir/placardsmith" ] || fail "undeletable flipped copy is gone"
reported | grep -qi 'not be removed' || fail "undeletable flipped copy: report does not say it could not be removed"
reported | grep -qi 'has been removed' && fail "undeletable flipped copy: report claims it was removed"

# A copy the user may run but not read cannot be checked: an input/output
# failure (EACCES, 13), nothing erased even though the folder is writable.
dir=$(copy unreadable flipped 711)
chown 65534:65534 "$dir"
run_copy "$dir" setpriv --reuid=65534 --regid=65534 --clear-groups
status=$?
[ "$status" -eq 13 ] || fail "unreadable copy ended with $status, expected 13"
[ -f "$dir/placardsmith" ] || fail "unreadable copy was erased"
[ -s "$work/err" ] || fail "unreadable copy: no report on standard error"
reported | grep -qi 'altered' && fail "unreadable copy reported an alteration"

[ -s "$work/screen" ] && fail "something was drawn on standard output, which is no terminal"

# A clean copy installed over the altered one while it erases itself is
# never the file erased. strace holds the erase's calls (moving the file
# aside, removing it, putting a file back) until the new copy has been
# renamed over the name, once at each of them; SWAPS renames that many clean
# copies in, one at each held call. AS, when set, is the command the run is
# started through (setpriv).
AS=()
swapped_erase() {
    local dir=$1 call=$2 swaps=$3 trace=$work/trace pid n calls start=$SECONDS
    for ((n = 1; n <= swaps; n++)); do cp "$binary" "$dir/clean-$n"; done
    : >"$trace"
    # LeakSanitizer cannot run under a tracer: a sanitized build checks no leaks here.
    (cd "$dir" && ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 exec strace -qq -o "$trace" \
        -e trace="$call" -e inject="$call":delay_enter=400000 \
        "${AS[@]}" "$dir/placardsmith" --batch NEWS </dev/null >"$work/screen" 2>"$work/err") &
    pid=$!
    for ((n = 1; n <= swaps; n++)); do
        until mapfile -t calls <"$trace" && [ "${#calls[@]}" -ge "$n" ]; do
            [ $SECONDS -lt $((start + 20)) ] || { fail "the run never reached $call number $n"; break; }
        done
        mv "$dir/clean-$n" "$dir/placardsmith"
    done
    wait "$pid"
}
if strace -qq -o /dev/null true 2>/dev/null; then
    clean_sum=$(sha256sum <"$binary")
    # Put there before the altered file is moved aside: it is moved back.
    dir=$(copy swap_before_move flipped 755)
    swapped_erase "$dir" renameat2 1
    status=$?
    [ "$status" -eq 255 ] || fail "copy swapped before the move ended with $status, expected 255"
    [ "$(sha256sum <"$dir/placardsmith")" = "$clean_sum" ] || fail "the clean copy swapped in before the move is gone"
    reported | grep -q 'another file has taken its name since and was left there' ||
        fail "copy swapped before the move: report '$(reported)'"
    # Put there after: the altered file alone is removed, under the name it was moved to.
    dir=$(copy swap_before_removal flipped 755)
    swapped_erase "$dir" unlinkat 1
    status=$?
    [ "$status" -eq 255 ] || fail "copy swapped before the removal ended with $status, expected 255"
    [ "$(sha256sum <"$dir/placardsmith")" = "$clean_sum" ] || fail "the clean copy swapped in before the removal is gone"
    reported | grep -q 'has been removed' || fail "copy swapped before the removal: report '$(reported)'"
    # A second copy put there before the first is moved back: both kept, the
    # first under the name the report gives.
    dir=$(copy swap_twice flipped 755)
    swapped_erase "$dir" renameat2 2
    status=$?
    [ "$status" -eq 255 ] || fail "copy swapped twice ended with $status, expected 255"
    [ "$(sha256sum <"$dir/placardsmith")" = "$clean_sum" ] || fail "the second clean copy is gone"
    aside=$(sed -n 's/.* is now \([^ ]*\) in the same folder.*/\1/p' "$work/err")
    [ -n "$aside" ] && [ "$(sha256sum <"$dir/$aside")" = "$clean_sum" ] ||
        fail "the first clean copy is not where the report says: '$(reported)'"
    # In a sticky folder the unprivileged user's altered copy, and root's
    # clean copy put in its place, which that user may not move: left there.
    dir=$(copy swap_sticky flipped 755)
    chmod 1777 "$dir"
    chown 65534:65534 "$dir/placardsmith"
    AS=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    swapped_erase "$dir" renameat2 1
    status=$?
    AS=()
    [ "$status" -eq 255 ] || fail "copy swapped in a sticky folder ended with $status, expected 255"
    [ "$(sha256sum <"$dir/placardsmith")" = "$clean_sum" ] || fail "root's clean copy in the sticky folder is gone"
    reported | grep -q 'another file has taken its name since and was left there' ||
        fail "copy swapped in a sticky folder: report '$(reported)'"
    for dir in "$work"/swap_before_move "$work"/swap_before_removal "$work"/swap_sticky; do
        [ "$(ls -A "$dir")" = placardsmith ] || fail "left behind in $dir: $(ls -A "$dir" | tr '\n' ' ')"
    done
else
    echo "strace cannot trace here: the erase's races are not tried" >&2
fi

# Started through a copy of the dynamic loader (never the system's own): the
# program's file is checked, not the loader's, so an intact copy runs and
# nothing is erased, and a flipped copy is still caught, the loader left whole.
system_loader=$(readlink -f "$(sed -n 's/^.*\[Requesting program interpreter: \(.*\)\]$/\1/p' < <(readelf -l "$binary"))")
[ -f "$system_loader" ] || { fail "no dynamic loader found"; finish; }
loader_sum=$(sha256sum <"$system_loader")
mkdir "$work/loader"
cp "$system_loader" "$work/loader/ld.so"
LOADER=$work/loader/ld.so
dir=$(copy loader_intact unchanged 755)
run_copy "$dir"
status=$?
[ "$status" -eq 252 ] || fail "unchanged copy through the loader ended with $status, expected 252"
[ -f "$dir/placardsmith" ] || fail "unchanged copy through the loader removed itself"
[ "$(sha256sum <"$LOADER")" = "$loader_sum" ] || fail "the loader's copy changed or is gone"
dir=$(copy loader_flipped flipped 755)
run_copy "$dir"
status=$?
[ "$status" -eq 255 ] || fail "flipped copy through the loader ended with $status, expected 255"
[ -e "$dir/placardsmith" ] && fail "flipped copy through the loader was not erased"
[ "$(sha256sum <"$LOADER")" = "$loader_sum" ] || fail "the loader's copy changed or is gone"
[ "$(sha256sum <"$system_loader")" = "$loader_sum" ] || fail "the system's loader changed"
LOADER=""

finish
