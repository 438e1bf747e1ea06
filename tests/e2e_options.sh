#!/usr/bin/env bash
# --help fits an 80-column terminal, and every option of it is documented
# where a SysOp looks for it: in the manual page's Options, in README's table
# of options and in what the bash completion offers, which also names exactly
# the options that take a value; and none of those names an option --help
# does not list.
source "$(dirname "$0")/e2e_lib.sh"

# Each option as "SHORT LONG VALUED" (SHORT "-" when it has none, VALUED 1
# when it takes a value), sorted, from the option names NAMES that a source
# writes one a line in its own way: "-c, --config=FILE", "-c file,
# --config=file", "`-c FILE`, `--config=FILE`".
records() {
    sed -E 's/`//g; s/ [A-Za-z]+,/,/' | while read -r first second; do
        local short=- long=$first
        [ -n "$second" ] && short=${first%,} && long=$second
        local valued=0
        [[ $long == *=* ]] && valued=1
        echo "$short ${long%%=*} $valued"
    done | sort
}

# --help is read in an 80-column terminal, where a line of 80 wraps on some.
wide=$("$BIN" --help | awk 'length > 79 { print NR ": " $0 }')
[ -z "$wide" ] || fail "--help has lines wider than 79 columns: $wide"
from_help=$("$BIN" --help | grep -oE '^ +(-[A-Za-z0-9], )?--[a-z0-9-]+(=[A-Z]+)?' | sed 's/^ *//' | records)
[ -n "$from_help" ] || stop "no options in --help"
from_manual=$(groff -man -Tascii -P-cbou "$SRC/docs/placardsmith.1.in" 2>/dev/null |
    sed -n '/^   Options$/,/^   [A-Z]/p' |
    grep -oE '^       (-[A-Za-z0-9]( [a-z]+)?, )?--[a-z0-9-]+(=[a-z]+)?( |$)' | sed 's/^ *//' | records)
from_readme=$(grep -oE '^\| `(-[A-Za-z0-9]( [A-Z]+)?`, `)?--[a-z0-9-]+(=[A-Z]+)?` \|' "$SRC/README.md" |
    sed -E 's/^\| //; s/ \|$//' | records)
for source in manual readme; do
    listed=from_$source
    [ "${!listed}" = "$from_help" ] ||
        fail "the $source's options differ from --help's: $(diff <(echo "$from_help") <(echo "${!listed}") | grep '^[<>]' | tr '\n' ' ')"
done

# shellcheck source=/dev/null
source "$SRC/packaging/placardsmith.bash-completion"
offered=$(_placardsmith_options "$BIN" | grep -vx -- -- | sort)
expected=$(awk '{ if ($1 != "-") print $1; print $2 }' <<<"$from_help" | sort)
[ "$offered" = "$expected" ] || fail "the completion offers '$(echo $offered)', --help lists '$(echo $expected)'"
valued=$(tr ' ' '\n' <<<"$_placardsmith_valued" | sort)
expected=$(awk '$3 == 1 { if ($1 != "-") print $1; print $2 }' <<<"$from_help" | sort)
[ "$valued" = "$expected" ] || fail "the completion's options with a value are '$(echo $valued)', --help's '$(echo $expected)'"
finish
