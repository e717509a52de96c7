#!/usr/bin/env bash
# Installs the build tree into a temporary prefix and checks what a user of
# the installed programs (or of the packages made from them) relies on: the
# whole tree, and the headless component kelcli alone, as a machine with only
# the kelcli package has it.
# Usage: install_test.sh CMAKE BUILD_DIR
set -uo pipefail
cmake=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/all
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

install_into() {  # DIR [--component NAME]
    local dir=$1; shift
    if ! "$cmake" --install "$build" --prefix "$dir" "$@" >"$work/log" 2>&1; then
        cat "$work/log" >&2
        echo "FAIL: cmake --install $*" >&2
        exit 1
    fi
}
install_into "$prefix"
install_into "$work/kelcli" --component kelcli
install_into "$work/kelview" --component kelview

files_of() { (cd "$1" && find . -type f | sort); }
kelcli_files=$(files_of "$work/kelcli")
for f in bin/kelcli bin/kelsim lib/systemd/system/kelcli@.service \
         lib/sysusers.d/kelcli.conf lib/tmpfiles.d/kelcli.conf \
         share/man/man1/kelcli.1.gz share/man/man1/kelsim.1.gz \
         share/bash-completion/completions/kelcli \
         share/doc/kelcli/copyright share/doc/kelcli/changelog.gz; do
    grep -qxF "./$f" <<<"$kelcli_files" || fail "not in the kelcli component: $f"
done
kelview_files=$(files_of "$work/kelview")
for f in bin/kelview bin/kelcli-plot lib/kel/libKel.so lib/kel/libkelinterface.so \
         share/doc/kelview/kelview.html share/doc/kelview/copyright share/doc/kelview/changelog.gz \
         share/man/man1/kelview.1.gz share/man/man1/kelcli-plot.1.gz \
         share/applications/org.kelview.KelView.desktop share/metainfo/org.kelview.KelView.metainfo.xml \
         share/icons/hicolor/scalable/apps/kelview.svg; do
    grep -qxF "./$f" <<<"$kelview_files" || fail "not in the kelview component: $f"
done
# The packages hold the two components only: a file installed under any other
# would be left out of both.
missing=$(comm -23 <(files_of "$prefix") <(sort -u <<<"$kelcli_files"$'\n'"$kelview_files"))
[[ -z $missing ]] || fail "installed, but in neither package's component: $missing"
both=$(comm -12 <(echo "$kelcli_files") <(echo "$kelview_files"))
[[ -z $both ]] || fail "in both components: $both"

# The headless component: every program and library in it links Qt Core,
# SerialPort and Network, libmosquitto with OpenSSL, the NetCDF library and
# the C and C++ run-time libraries, nothing else (no GUI library), and sets no
# RUNPATH. (A sanitizer build adds its run-time libraries.)
allowed='^(libQt6(Core|SerialPort|Network)\.so\.6|libmosquitto\.so\.1|lib(ssl|crypto)\.so\.3|libnetcdf\.so\.[0-9]+|libstdc\+\+\.so\.6|libgcc_s\.so\.1|libc\.so\.6|libm\.so\.6|lib(a|ub|t)san\.so\.[0-9]+)$'
while IFS= read -r f; do
    readelf -h "$work/kelcli/$f" >/dev/null 2>&1 || continue
    dynamic=$(readelf -d "$work/kelcli/$f")
    needed=$(sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' <<<"$dynamic")
    others=$(grep -vE "$allowed" <<<"$needed")
    [[ -z $others ]] || fail "$f in the kelcli component links $(tr '\n' ' ' <<<"$others")"
    if grep -qE '\((RUNPATH|RPATH)\)' <<<"$dynamic"; then fail "$f has a RUNPATH: $(grep PATH <<<"$dynamic")"; fi
done <<<"$kelcli_files"
needed=$(readelf -d "$work/kelcli/bin/kelcli" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
for lib in libQt6Core libQt6SerialPort libQt6Network libmosquitto libssl libnetcdf; do
    grep -q "^$lib\.so" <<<"$needed" || fail "kelcli does not link $lib (the README names it)"
done
# The viewer's programs look only in the private folder; the module finds the
# interface library beside it.
runpath() { readelf -d "$1" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p'; }
[[ $(runpath "$prefix/bin/kelview") == '$ORIGIN/../lib/kel' ]] || fail "kelview RUNPATH: $(runpath "$prefix/bin/kelview")"
[[ $(runpath "$prefix/lib/kel/libKel.so") == '$ORIGIN' ]] || fail "libKel.so RUNPATH: $(runpath "$prefix/lib/kel/libKel.so")"
[[ -z $(runpath "$prefix/bin/kelcli-plot") ]] || fail "kelcli-plot RUNPATH: $(runpath "$prefix/bin/kelcli-plot")"
[[ ! -e $prefix/lib/libkelinterface.so ]] || fail "the interface library is in the public lib/"

# The programs find their libraries in the prefix, not in the build tree.
for p in kelview kelcli kelcli-plot kelsim; do
    out=$(ldd "$prefix/bin/$p" 2>&1)
    if grep -q "not found" <<<"$out"; then fail "$p: a library is not found: $(grep 'not found' <<<"$out")"; fi
    if grep -qF "$build" <<<"$out"; then fail "$p: uses a library from the build tree"; fi
done
# The control module, loaded by the viewer, finds the interface library too.
out=$(ldd "$prefix/lib/kel/libKel.so" 2>&1)
if grep -q "not found" <<<"$out"; then fail "libKel.so: $(grep 'not found' <<<"$out")"; fi
# ldd's output is taken whole first: grep -q leaving a pipe early would fail it under pipefail.
out=$(ldd "$prefix/bin/kelview" 2>&1)
grep -qF "$prefix/bin/../lib/kel/libkelinterface.so" <<<"$out" \
    || fail "kelview does not find the interface library in ../lib/kel: $(grep kelinterface <<<"$out")"

# Run from the prefix, with nothing of the build tree on PATH.
export PATH=/usr/bin:/bin
version=$("$prefix/bin/kelcli" --version) || fail "kelcli --version exits $?"
[[ $version == "kelcli "[0-9]* ]] || fail "kelcli --version says: $version"
project_version=${version#kelcli }
version=$("$prefix/bin/kelcli-plot" --version) || fail "kelcli-plot --version exits $?"
[[ $version == "kelcli-plot "[0-9]* ]] || fail "kelcli-plot --version says: $version"
version=$("$prefix/bin/kelcli" plot --version) || fail "kelcli plot --version exits $?"
[[ $version == "kelcli-plot "[0-9]* ]] || fail "kelcli plot does not run the installed kelcli-plot: $version"
out=$("$prefix/bin/kelsim" --help 2>&1)
grep -q "simulated oxygen optode" <<<"$out" || fail "kelsim --help: $out"
# Without a display: the viewer reads its command line before it needs one.
out=$(env -u DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/kelview" --version 2>&1)
grep -q "^kelview [0-9]" <<<"$out" || fail "kelview --version: $out"
# The headless component on its own makes contact with the built-in sensor.
contact=$("$work/kelcli/bin/kelcli" --simulate contact --timeout 20 2>&1)
status=$?
[[ $status == 0 ]] || fail "kelcli --simulate contact (kelcli component alone) exits $status: $contact"

# One release, one date: the changelog's newest entry and the AppStream
# release carry the programs' version and the same day.
metainfo=$prefix/share/metainfo/org.kelview.KelView.metainfo.xml
changelog=$(zcat "$prefix/share/doc/kelcli/changelog.gz")
[[ $(head -1 <<<"$changelog") == "kelview ($project_version) "* ]] || fail "changelog's entry: $(head -1 <<<"$changelog")"
changelog_day=$(date -u -d "$(sed -n 's/^ -- .*>  //p' <<<"$changelog" | head -1)" +%F) || fail "changelog's date"
grep -qF "<release version=\"$project_version\" date=\"$changelog_day\"/>" "$metainfo" \
    || fail "AppStream release is not $project_version of $changelog_day: $(grep '<release ' "$metainfo")"
for f in share/man/man1/*.gz share/doc/*/changelog.gz; do
    for g in "$prefix"/$f; do
        # gzip -n: no name or time stamp in the header (bytes 4-9: flags and mtime).
        [[ $(od -An -tx1 -j3 -N5 "$g" | tr -d ' \n') == 0000000000 ]] || fail "$g carries a name or time stamp"
    done
done

# The service's user is the one the unit runs as, in the group it names.
unit=$prefix/lib/systemd/system/kelcli@.service
read -r type name id _ <<<"$(grep -v '^#' "$prefix/lib/sysusers.d/kelcli.conf")"
[[ $type == u && $id == "-:dialout" ]] || fail "sysusers.d: $type $name $id"
grep -qx "User=$name" "$unit" || fail "the unit does not run as the sysusers.d user $name"
grep -qx "Group=${id#-:}" "$unit" || fail "the unit's group is not ${id#-:}"
grep -q "^d /var/lib/$name 0755 $name ${id#-:} " "$prefix/lib/tmpfiles.d/kelcli.conf" \
    || fail "tmpfiles.d does not make /var/lib/$name for $name"
grep -q -- "--log-dir /var/lib/$name" "$unit" || fail "the unit logs elsewhere than /var/lib/$name"
if command -v systemd-sysusers >/dev/null && getent group dialout >/dev/null; then
    # It exits 0 even for a group that does not exist: its words tell.
    out=$(systemd-sysusers --dry-run "$prefix/lib/sysusers.d/kelcli.conf" 2>&1) || fail "systemd-sysusers: $out"
    if grep -qi "not found\|fail\|invalid" <<<"$out"; then fail "systemd-sysusers: $out"; fi
    if grep -q "^Creating user '$name'" <<<"$out" && ! grep -q "GID $(getent group dialout | cut -d: -f3)\.$" <<<"$out"; then
        fail "systemd-sysusers would not put $name in dialout: $out"
    fi
fi

if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$metainfo" >&2 || fail "AppStream metadata"
fi
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$prefix/share/applications/org.kelview.KelView.desktop" || fail "desktop file"
fi
for page in "$prefix"/share/man/man1/*.1.gz; do
    if command -v groff >/dev/null; then
        warnings=$(zcat "$page" | groff -man -Tutf8 -ww -z 2>&1)
        [[ -z $warnings ]] || fail "$(basename "$page"): $warnings"
    fi
done

exit $((failures > 0))
