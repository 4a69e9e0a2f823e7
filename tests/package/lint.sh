#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the Debian package the way a distribution would: lintian without errors, the store
# metadata and the desktop entry valid, the manual pages free of warnings; and checks that
# cmake --install puts the same pages in place.
#   tests/package/lint.sh OUTDIR PACKAGE_BUILD
set -euo pipefail
out="$1" build="$2"
deb="$(ls "$out"/sealbook_*.deb)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
status=0
fail() { echo "FAIL: $*" >&2; status=1; }

echo "== lintian"
# Errors fail the test; warnings and notes are shown. CI runs as root, so that remark goes.
lint_status=0
report="$(lintian --fail-on error --display-info "$deb" 2>&1)" || lint_status=$?
grep -v 'running with root privileges' <<<"$report" || true
[ "$lint_status" = 0 ] || fail "lintian reports errors"

dpkg-deb -x "$deb" "$scratch/root"
echo "== appstreamcli validate-tree"
appstreamcli validate-tree --no-net "$scratch/root" || fail "appstreamcli rejects the metadata"
echo "== desktop-file-validate"
for entry in "$scratch"/root/usr/share/applications/*.desktop; do
    desktop-file-validate "$entry" || fail "desktop-file-validate rejects $entry"
    for key in 'Name' 'Name\[it\]' 'Comment' 'Comment\[it\]'; do
        grep -q "^$key=" "$entry" || fail "$entry has no ${key//\\/} line"
    done
done
echo "== man --warnings"
check_pages() {
    local folder="$1" page
    for page in sealbook sealbook-notes; do
        [ -f "$folder/$page.1.gz" ] || { fail "no manual page $page(1) in $folder"; continue; }
        warnings="$(MANWIDTH=80 man --warnings -E UTF-8 -l "$folder/$page.1.gz" 2>&1 >/dev/null)"
        [ -z "$warnings" ] || fail "man warns about $page(1): $warnings"
    done
}
check_pages "$scratch/root/usr/share/man/man1"

echo "== cmake --install"
DESTDIR="$scratch/install" cmake --install "$build" --prefix /usr/local >/dev/null
check_pages "$scratch/install/usr/local/share/man/man1"
for f in bin/sealbook bin/sealbook-notes lib/sealbook/sealbook lib/sealbook/InfoApp.rtf \
         share/applications/sealbook.desktop share/icons/hicolor/scalable/apps/sealbook.svg; do
    [ -e "$scratch/install/usr/local/$f" ] || fail "cmake --install left out $f"
done
exit "$status"
