#!/usr/bin/env bash
# The self-check as it meets a changed program: copies of the built program,
# one byte of code flipped, run in folders of their own, some as an
# unprivileged user, some through a copy of the dynamic loader.
# Usage: e2e_self_check.sh BINARY SOURCE_DIR
set -uo pipefail
export LC_ALL=C

binary=$1
nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
work=$(mktemp -d /tmp/placardsmith-selfcheck.XXXXXX)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

[ -f "$binary" ] || { echo "FAIL: no program at $binary" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "FAIL: must run as root to switch to an unprivileged user" >&2; exit 1; }

# A byte of code that runs only after the self-check (the pipeline's, which
# whole-program optimisation keeps as a function of its own),
# as a file offset: its address less its segment's address, plus the
# segment's offset.
code_offset() {
    python3 - "$1" <<'PY'
import struct, subprocess, sys
path = sys.argv[1]
data = open(path, 'rb').read()
symbols = subprocess.run(['nm', '--defined-only', path], capture_output=True, text=True).stdout
address = next(int(line.split()[0], 16) for line in symbols.splitlines() if 'RunBulletin' in line and '.cold' not in line)
phoff, = struct.unpack_from('<Q', data, 0x20)
phnum, = struct.unpack_from('<H', data, 0x38)
for i in range(phnum):
    kind, _, offset, vaddr, _, filesz = struct.unpack_from('<IIQQQQ', data, phoff + 56 * i)
    if kind == 1 and vaddr <= address + 8 < vaddr + filesz:
        print(address + 8 - vaddr + offset)
PY
}
flip_at=$(code_offset "$binary")
[ -n "$flip_at" ] || { echo "FAIL: no code byte found to flip" >&2; exit 1; }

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

# Runs the copy in its own folder, keys from /dev/null, its reports into a
# file; LOADER, when set, is the dynamic loader it is started through.
LOADER=""
run() {
    local dir=$1
    shift
    (cd "$dir" && timeout 30 "$@" $LOADER "$dir/placardsmith" </dev/null >"$work/screen" 2>"$work/err")
}

# The unchanged program passes and goes on to read BULLET.CFG, which is missing (252).
dir=$(copy intact unchanged 755)
run "$dir"
status=$?
[ "$status" -eq 252 ] || fail "unchanged copy ended with $status, expected 252 (no BULLET.CFG)"
[ -f "$dir/placardsmith" ] || fail "unchanged copy removed itself"
reported | grep -qi 'altered' && fail "unchanged copy reported an alteration"

# A flipped copy in a folder it may write: erased, the notice, 255.
dir=$(copy erased flipped 755)
run "$dir"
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
(cd "$dir" && timeout 30 "$dir/placardsmith" --batch NEWS </dev/null >"$work/screen" 2>"$work/err")
status=$?
[ "$status" -eq 255 ] || fail "flipped copy in a batch run ended with $status, expected 255"
[ -e "$dir/placardsmith" ] && fail "flipped copy in a batch run was not erased"
reported | grep -qF "$dir/placardsmith: the program file has been found altered or infected and has been removed" ||
    fail "flipped copy in a batch run: report '$(reported)'"

# A flipped copy in a folder the unprivileged user cannot write: it stays, and
# the notice says so; still 255.
dir=$(copy kept flipped 755)
run "$dir" "${nobody[@]}"
status=$?
[ "$status" -eq 255 ] || fail "undeletable flipped copy ended with $status, expected 255"
[ -f "$dir/placardsmith" ] || fail "undeletable flipped copy is gone"
reported | grep -qi 'not be removed' || fail "undeletable flipped copy: report does not say it could not be removed"
reported | grep -qi 'has been removed' && fail "undeletable flipped copy: report claims it was removed"

# A copy the user may run but not read cannot be checked: an input/output
# failure (EACCES, 13), nothing erased even though the folder is writable.
dir=$(copy unreadable flipped 711)
chown 65534:65534 "$dir"
run "$dir" "${nobody[@]}"
status=$?
[ "$status" -eq 13 ] || fail "unreadable copy ended with $status, expected 13"
[ -f "$dir/placardsmith" ] || fail "unreadable copy was erased"
[ -s "$work/err" ] || fail "unreadable copy: no report on standard error"
reported | grep -qi 'altered' && fail "unreadable copy reported an alteration"

[ -s "$work/screen" ] && fail "something was drawn on standard output, which is no terminal"

# Started through a copy of the dynamic loader (never the system's own): the
# program's file is checked, not the loader's, so an intact copy runs and
# nothing is erased, and a flipped copy is still caught, the loader left whole.
system_loader=$(readlink -f "$(sed -n 's/^.*\[Requesting program interpreter: \(.*\)\]$/\1/p' < <(readelf -l "$binary"))")
[ -f "$system_loader" ] || { echo "FAIL: no dynamic loader found" >&2; exit 1; }
loader_sum=$(sha256sum <"$system_loader")
mkdir "$work/loader"
cp "$system_loader" "$work/loader/ld.so"
LOADER=$work/loader/ld.so
dir=$(copy loader_intact unchanged 755)
run "$dir"
status=$?
[ "$status" -eq 252 ] || fail "unchanged copy through the loader ended with $status, expected 252"
[ -f "$dir/placardsmith" ] || fail "unchanged copy through the loader removed itself"
[ "$(sha256sum <"$LOADER")" = "$loader_sum" ] || fail "the loader's copy changed or is gone"
dir=$(copy loader_flipped flipped 755)
run "$dir"
status=$?
[ "$status" -eq 255 ] || fail "flipped copy through the loader ended with $status, expected 255"
[ -e "$dir/placardsmith" ] && fail "flipped copy through the loader was not erased"
[ "$(sha256sum <"$LOADER")" = "$loader_sum" ] || fail "the loader's copy changed or is gone"
[ "$(sha256sum <"$system_loader")" = "$loader_sum" ] || fail "the system's loader changed"
LOADER=""

[ "$failures" -eq 0 ] || exit 1
echo "e2e_self_check: all checks passed"
