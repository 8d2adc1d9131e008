#!/bin/sh
# Fails when a host binary defines any symbol of the effects, the filter layer
# or the pages: those are the module's alone, and a host that carries its own
# copy runs code apart from the module it makes its filters through.
#
#   host_symbols_check.sh NM MODULE LIBRARY... -- BINARY...
#
# LIBRARY is a static library whose global definitions are the module's alone,
# or LIBRARY:MEMBER for one object of it. MODULE must define them (so that the
# check is known to see them); each BINARY must define none.
set -eu
nm_tool=$1
module=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

: >"$work/forbidden"
while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do
    library=${1%%:*}
    member=
    [ "$library" != "$1" ] && member=${1#*:}
    # Global functions and data (not inline or template code, which any
    # program that includes a header may hold).
    "$nm_tool" -A -P --defined-only "$library" |
        awk -v member="[$member]:" '
            $3 ~ /^[TDBR]$/ && (member == "[]:" || index($1, member) > 0) { print $2 }
        ' >"$work/one"
    if [ ! -s "$work/one" ]; then
        echo "no global definitions found in $1" >&2
        exit 1
    fi
    cat "$work/one" >>"$work/forbidden"
    shift
done
[ "$#" -gt 0 ] && shift
sort -u "$work/forbidden" -o "$work/forbidden"

defined() {
    "$nm_tool" -P --defined-only "$1" | awk '{ print $1 }' | sort -u
}

defined "$module" >"$work/module"
if [ -z "$(comm -12 "$work/forbidden" "$work/module" | head -n 1)" ]; then
    echo "the module $module defines none of the symbols looked for: the check sees nothing" >&2
    exit 1
fi

status=0
for binary in "$@"; do
    defined "$binary" >"$work/binary"
    if [ ! -s "$work/binary" ]; then
        echo "$binary: no symbol table to check" >&2
        status=1
        continue
    fi
    comm -12 "$work/forbidden" "$work/binary" >"$work/found"
    if [ -s "$work/found" ]; then
        echo "$binary carries $(wc -l <"$work/found") symbols of the module's code, among them:" >&2
        head -n 20 "$work/found" | c++filt | sed 's/^/  /' >&2
        status=1
    else
        echo "$binary: no symbol of the module's code"
    fi
done
exit "$status"
