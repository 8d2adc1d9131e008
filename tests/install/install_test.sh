#!/usr/bin/env bash
# Installs the build into a new prefix and uses the install as a user would: its
# machine configuration is <prefix>/etc/zkefx, its help path points at its help
# pages, register writes there, and F1 on a page opens the installed page.
set -euo pipefail
build=$1
prefix=$(mktemp -d "${TMPDIR:-/tmp}/zkefx-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT
export XDG_CONFIG_HOME=$prefix/user-config
unset ZKEFX_MACHINE_CONFIG_DIR

fail() { echo "install test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$prefix/install.log" 2>&1 ||
    { cat "$prefix/install.log" >&2; fail "cmake --install failed"; }
zkefx=$prefix/bin/zkefx
hive=$prefix/etc/zkefx/registry/machine.reg

shown=$("$zkefx" help-path show)
grep -qF "$prefix/share/zkefx/help" <<<"$shown" || fail "help path is not the install's: $shown"
[[ -f $hive ]] || fail "no machine hive at $hive"
for page in "$prefix"/share/zkefx/help/Filters/NELMVideoEFX{Aging,Rain,Dizzy,Lens,GlassTile,Maze,BumpMap}Filter.htm; do
    [[ -s $page ]] || fail "missing help page $page"
done

"$zkefx" register >/dev/null || fail "register failed"
grep -qF "$prefix/lib/libzkemiscfx.so" "$hive" || fail "register did not write the install's hive"

opened=$("$zkefx" page maze --key F1 --json)
grep -q 'NELMVideoEFXMazeFilter.htm' <<<"$opened" || fail "F1 opened no help page: $opened"
grep -qF "$prefix/share/zkefx/help" <<<"$opened" || fail "F1 opened a page outside the install: $opened"
grep -q "Can't find help file" <<<"$opened" && fail "F1 said it found no help"
echo "install test: ok ($prefix)"
