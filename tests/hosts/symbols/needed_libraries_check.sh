#!/bin/sh
# Fails when BINARY needs (DT_NEEDED) a library whose name starts with one of
# the PREFIXes.
#
#   needed_libraries_check.sh READELF BINARY PREFIX...
set -eu
readelf_tool=$1
binary=$2
shift 2
needed=$("$readelf_tool" -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
if [ -z "$needed" ]; then
    echo "$binary: no needed libraries listed" >&2
    exit 1
fi
status=0
for prefix in "$@"; do
    for library in $needed; do
        case $library in
            "$prefix"*)
                echo "$binary needs $library" >&2
                status=1
                ;;
        esac
    done
done
[ "$status" -eq 0 ] && echo "$binary needs none of: $*"
exit "$status"
