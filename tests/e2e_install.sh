#!/usr/bin/env bash
# The installed program as a new SysOp meets it: installed into a temporary
# prefix, run on the installed example as the nightly event runs it, asked
# for --help and --version, installed stripped and stripped by hand, its
# manual page (compressed) rendered, and uninstalled.
# Usage: e2e_install.sh BINARY SOURCE_DIR
source "$(dirname "$0")/e2e_lib.sh"
build=$(dirname "$BIN")
work=$WORK

# The bytes of line n of a file, without its CR LF.
line_of() {
    sed -n "${2}p" "$1" | tr -d '\r\n'
}

# The installs here keep a record of their own, so that the build folder's,
# of the machine's installs from it, stays as it was.
export PLACARDSMITH_INSTALL_RECORD=$work/install_record.txt
build_record() { sha256sum "$build/install_record.txt" 2>/dev/null || echo none; }
build_record_before=$(build_record)

prefix=$work/prefix
if ! cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
    cat "$work/install.log" >&2
    echo "FAIL: cmake --install $build" >&2
    exit 1
fi
program=$prefix/bin/placardsmith
page=$prefix/share/man/man1/placardsmith.1.gz
completion=$prefix/share/bash-completion/completions/placardsmith
examples=$prefix/share/placardsmith/examples
for installed in "$program" "$page" "$completion" "$examples/BULLET.CFG" "$examples/NEWS"; do
    [ -f "$installed" ] || fail "not installed: ${installed#"$prefix"/}"
done
[ "$FAILED" -eq 0 ] || finish

# The example, made by the installed copy as the nightly event's crontab line
# makes it: a batch run with no key and no terminal, that writes nothing but
# the files.
run=$work/run
mkdir "$run"
cp "$examples/BULLET.CFG" "$examples/NEWS" "$run/"
RUN_BIN=$program
cd "$run" && run NEWS Y && cd "$WORK"
expect_code 0
expect_quiet
[ -x "$program" ] || fail "the installed program removed itself (self-check)"

esc=$'\e'
ascii=$run/NEWS.ASC mono=$run/NEWS.MON color=$run/NEWS.ANS
for made in "$ascii" "$mono" "$color"; do
    [ -s "$made" ] || { fail "not made: ${made##*/}"; continue; }
    # 3 header rows, the 14 lines of NEWS, 5 footer rows, the scroll-stop line.
    lines=$(wc -l <"$made")
    [ "$lines" -eq 23 ] || fail "${made##*/} has $lines lines, expected 23"
    crlf=$(grep -c $'\r$' "$made")
    [ "$crlf" -eq 23 ] && [ "$(tail -c 2 "$made" | od -An -tx1)" = " 0d 0a" ] ||
        fail "${made##*/}: not every line ends with CR LF"
    # Under the banner: 31 blanks, then the tab's bottom edge in style 1.
    under=$(printf '%31s\xc8' '')$(printf '\xcd%.0s' {1..17})$'\xbc'
    [ "$(line_of "$made" 22)" = "$under" ] || fail "${made##*/}: row under the banner"
done

if [ -s "$ascii" ]; then
    grep -q "$esc" "$ascii" && fail "NEWS.ASC holds an escape sequence"
    body=$' \xba '$(printf '%-75s' 'Welcome aboard, callers!')$'\xba'
    [ "$(line_of "$ascii" 4)" = "$body" ] || fail "NEWS.ASC: first body row"
    [ "$(line_of "$ascii" 23)" = "[Press any key to continue]" ] || fail "NEWS.ASC: scroll-stop line"
fi
# The mono bulletin is bright white on black; the colour one starts in the
# frame colour 11 on background 1 and ends with the scroll stop in colour 14.
[ -s "$mono" ] && { [ "$(head -c 16 "$mono")" = "$esc[0;40;1;37m$esc[2J" ] || fail "NEWS.MON: start"; }
if [ -s "$color" ]; then
    [ "$(head -c 16 "$color")" = "$esc[0;44;1;36m$esc[2J" ] || fail "NEWS.ANS: start"
    [ "$(line_of "$color" 23)" = "$esc[0;44;1;33m[Press any key to continue]" ] ||
        fail "NEWS.ANS: scroll-stop line"
fi

# --help and --version answer before BULLET.CFG is read (a broken one here
# would end a run with 253) and leave the folder as it was.
quiet=$work/quiet
mkdir "$quiet"
printf 'x\r\n' >"$quiet/BULLET.CFG"
for option in --help --version; do
    (cd "$quiet" && timeout 20 "$program" "$option" </dev/null >"$work/out" 2>"$work/err")
    status=$?
    [ "$status" -eq 0 ] || fail "$option ended with $status"
    [ -s "$work/out" ] || fail "$option printed nothing"
    [ -s "$work/err" ] && fail "$option wrote to standard error"
    [ "$(ls -A "$quiet")" = "BULLET.CFG" ] || fail "$option created files: $(ls -A "$quiet" | tr '\n' ' ')"
done
[ "$(cat "$work/out")" = "Placardsmith v1.1" ] || fail "--version printed: $(cat "$work/out")"

# Stripped by the install, or by hand afterwards as packaging tools do: the
# self-check still passes (the run goes on to look for BULLET.CFG, 252) and
# the program stays.
stripped=$work/stripped
if ! cmake --install "$build" --prefix "$stripped" --strip >"$work/install.log" 2>&1; then
    cat "$work/install.log" >&2
    fail "cmake --install --strip $build"
fi
cp "$program" "$work/hand-stripped"
strip "$work/hand-stripped"
empty=$work/empty
mkdir "$empty"
for copy in "$stripped/bin/placardsmith" "$work/hand-stripped"; do
    [ "$(stat -c %s "$copy")" -lt "$(stat -c %s "$program")" ] || fail "$copy is not stripped"
    (cd "$empty" && timeout 20 "$copy" --batch NEWS </dev/null >"$work/screen" 2>"$work/err")
    status=$?
    [ "$status" -eq 252 ] || fail "$copy ended with $status, expected 252 (no BULLET.CFG)"
    [ -x "$copy" ] || fail "$copy removed itself"
done

if command -v groff >/dev/null 2>&1; then
    gzip -dc "$page" | groff -ww -man -Tutf8 >/dev/null 2>"$work/groff"
    status=$?
    [ "$status" -eq 0 ] && [ ! -s "$work/groff" ] || { fail "groff warns on the manual page"; cat "$work/groff" >&2; }
else
    echo "groff not installed: the manual page check is skipped"
fi

# The uninstall removes what both installs put there, as their record lists
# it. A user who may not remove the files gets a failure that names them,
# those in a folder that user may not even search (which look missing)
# included, and the record stays whole for the uninstall as the right user;
# once the files are gone, with the record, a second uninstall fails:
# nothing is left.
uninstall() {
    "$@" cmake -DBUILD_DIR="$build" -P "$scripts/uninstall.cmake" >"$LOG/uninstall" 2>&1
}
# What the last uninstall said, on one line (CMake wraps its messages).
said() { tr -s ' \n' ' ' <"$LOG/uninstall"; }
scripts=$work/scripts
mkdir "$scripts"
cp "$SRC/cmake/uninstall.cmake" "$SRC/cmake/install_record.cmake" "$scripts/"
chmod -R a+rX "$scripts" "$PLACARDSMITH_INSTALL_RECORD"
cp "$PLACARDSMITH_INSTALL_RECORD" "$LOG/recorded"
[ "$(grep -c . "$LOG/recorded")" -eq 14 ] || fail "the record lists $(grep -c . "$LOG/recorded") files, expected 7 of each install"
chmod 700 "$stripped/share"
uninstall setpriv --reuid=65534 --regid=65534 --clear-groups &&
    fail "an uninstall by a user who may not remove the files succeeded"
said | grep -qF "14 of the 14 installed files could not be removed" ||
    fail "the refused uninstall said: $(said)"
cmp -s "$LOG/recorded" "$PLACARDSMITH_INSTALL_RECORD" || fail "the refused uninstall changed the record"
uninstall || { cat "$LOG/uninstall" >&2; fail "the uninstall failed"; }
said | grep -qF "Removed 14 of the 14 installed files" || fail "the uninstall said: $(said)"
while read -r listed; do
    [ -e "$listed" ] && fail "the uninstall left ${listed#"$work"/}"
done <"$LOG/recorded"
[ -e "$PLACARDSMITH_INSTALL_RECORD" ] && fail "the uninstall left its record"
uninstall && fail "a second uninstall, with nothing left to remove, succeeded"
said | grep -qF "nothing to uninstall" || fail "the second uninstall said: $(said)"
[ "$(build_record)" = "$build_record_before" ] || fail "the test's installs changed $build/install_record.txt"

finish
