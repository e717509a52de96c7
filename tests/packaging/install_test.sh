#!/usr/bin/env bash
# Installs the build tree into a temporary prefix and checks what a user of
# the installed programs (or of a package made from them) relies on.
# Usage: install_test.sh CMAKE BUILD_DIR
set -uo pipefail
cmake=$1
build=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

if ! "$cmake" --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1; then
    cat "$prefix.log" >&2; rm -f "$prefix.log"
    echo "FAIL: cmake --install" >&2
    exit 1
fi
rm -f "$prefix.log"

for f in bin/kelview bin/kelcli bin/kelcli-plot bin/kelsim \
         lib/kel/libKel.so lib/libkelinterface.so \
         share/doc/kelview/kelview.html share/doc/kelview/LICENSE \
         share/man/man1/kelcli.1 share/man/man1/kelcli-plot.1 share/man/man1/kelview.1 share/man/man1/kelsim.1 \
         share/bash-completion/completions/kelcli \
         share/applications/org.kelview.KelView.desktop share/metainfo/org.kelview.KelView.metainfo.xml \
         share/icons/hicolor/scalable/apps/kelview.svg lib/systemd/system/kelcli@.service; do
    [[ -f $prefix/$f ]] || fail "not installed: $f"
done

# The programs find their libraries in the prefix, not in the build tree.
for p in kelview kelcli kelcli-plot kelsim; do
    out=$(ldd "$prefix/bin/$p" 2>&1)
    if grep -q "not found" <<<"$out"; then fail "$p: a library is not found: $(grep 'not found' <<<"$out")"; fi
    if grep -qF "$build" <<<"$out"; then fail "$p: uses a library from the build tree"; fi
done
# The control module, loaded by the viewer, finds the interface library too.
out=$(ldd "$prefix/lib/kel/libKel.so" 2>&1)
if grep -q "not found" <<<"$out"; then fail "libKel.so: $(grep 'not found' <<<"$out")"; fi
out=$(ldd "$prefix/bin/kelcli" 2>&1)
if grep -E 'libQt6(Gui|Widgets|PrintSupport)' <<<"$out"; then
    fail "kelcli links a GUI library"
fi
# ldd's output is taken whole first: grep -q leaving a pipe early would fail it under pipefail.
out=$(ldd "$prefix/bin/kelview" 2>&1)
grep -qF "$prefix/bin/../lib/libkelinterface.so" <<<"$out" \
    || fail "kelview does not find the interface library in ../lib: $(grep kelinterface <<<"$out")"

# Run from the prefix, with nothing of the build tree on PATH.
export PATH=/usr/bin:/bin
version=$("$prefix/bin/kelcli" --version) || fail "kelcli --version exits $?"
[[ $version == "kelcli "[0-9]* ]] || fail "kelcli --version says: $version"
version=$("$prefix/bin/kelcli-plot" --version) || fail "kelcli-plot --version exits $?"
[[ $version == "kelcli-plot "[0-9]* ]] || fail "kelcli-plot --version says: $version"
version=$("$prefix/bin/kelcli" plot --version) || fail "kelcli plot --version exits $?"
[[ $version == "kelcli-plot "[0-9]* ]] || fail "kelcli plot does not run the installed kelcli-plot: $version"
out=$("$prefix/bin/kelsim" --help 2>&1)
grep -q "simulated oxygen optode" <<<"$out" || fail "kelsim --help: $out"
# Without a display: the viewer reads its command line before it needs one.
out=$(env -u DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/kelview" --version 2>&1)
grep -q "^kelview [0-9]" <<<"$out" || fail "kelview --version: $out"
contact=$("$prefix/bin/kelcli" --simulate contact --timeout 20 2>&1)
status=$?
[[ $status == 0 ]] || fail "kelcli --simulate contact exits $status: $contact"

if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$prefix/share/metainfo/org.kelview.KelView.metainfo.xml" >&2 || fail "AppStream metadata"
fi
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$prefix/share/applications/org.kelview.KelView.desktop" || fail "desktop file"
fi
for page in "$prefix"/share/man/man1/*.1; do
    if command -v groff >/dev/null; then
        warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
        [[ -z $warnings ]] || fail "$(basename "$page"): $warnings"
    fi
done

exit $((failures > 0))
