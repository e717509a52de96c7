#!/usr/bin/env bash
# Builds the Debian packages kelcli and kelview (with their -dbgsym debug
# packages) in Release with Debian's compiler and linker flags in
# build/package, checks them with lintian and fails on any error or warning,
# and lists what each package holds and depends on.
# Usage: scripts/package-check.sh [BUILD_DIR]   (default build/package)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/package}
started=$SECONDS

# The build's packages, then what making and checking packages needs beside
# them (CPack reads file types with file, strips with binutils' objcopy).
bash scripts/setup-debian.sh
missing=""
for p in lintian dpkg-dev file binutils; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "installing:$missing" >&2
    $sudo apt-get update -q >/dev/null
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends $missing >/dev/null
fi

# Debian's flags (hardening included). CMake reads no CPPFLAGS, so they go
# with the compiler flags; Release's own -O3 gives way to Debian's -O2.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DKEL_BUILD_TESTS=OFF -DKEL_BUILD_BENCH=OFF -DCMAKE_INSTALL_PREFIX=/usr \
      -DCMAKE_CXX_FLAGS="$CPPFLAGS $CXXFLAGS" -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG \
      -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" -DCMAKE_SHARED_LINKER_FLAGS="$LDFLAGS" \
      -DCMAKE_MODULE_LINKER_FLAGS="$LDFLAGS" "${launcher[@]}" >/dev/null
cmake --build "$build"
rm -f "$build"/*.deb "$build"/*.ddeb
(cd "$build" && cpack -G DEB >cpack.log 2>&1) || { cat "$build/cpack.log" >&2; exit 1; }

debs=("$build"/kelcli_*.deb "$build"/kelview_*.deb)
ddebs=("$build"/kelcli-dbgsym_*.ddeb "$build"/kelview-dbgsym_*.ddeb)
status=0
for deb in "${debs[@]}"; do
    name=$(dpkg-deb -f "$deb" Package)
    echo "== $name: $(basename "$deb"), $(du -k "$deb" | cut -f1) kB, installed $(dpkg-deb -f "$deb" Installed-Size) kB"
    echo "Depends: $(dpkg-deb -f "$deb" Depends)"
    dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print "  " $6}'
done
for ddeb in "${ddebs[@]}"; do
    [[ -e $ddeb ]] && echo "== debug symbols: $(basename "$ddeb"), $(du -k "$ddeb" | cut -f1) kB"
done

echo "== lintian --pedantic -I"
# Every tag is shown; errors and warnings fail the check.
lintian --pedantic -I --fail-on error,warning "${debs[@]}" "${ddebs[@]}" || status=1
[[ $status == 0 ]] && echo "lintian: no errors or warnings"
echo "== done in $((SECONDS - started)) s"
exit $status
