#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test KelView.
set -euo pipefail
pkgs="cmake ninja-build g++ qt6-base-dev qt6-serialport-dev qt6-svg-dev libgl-dev libgtest-dev libgmock-dev libbenchmark-dev fonts-dejavu-core xvfb xauth x11-utils xdotool locales tzdata python3 pkg-config mosquitto mosquitto-clients libmosquitto-dev libssl-dev openssl"
# The oxygen science is checked against TEOS-10's own package, NetCDF exports
# are written with the NetCDF C library and read back with python3-netcdf4.
pkgs="$pkgs python3-gsw python3-netcdf4 libnetcdf-dev udunits-bin"
missing=""
for p in $pkgs; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing="$missing $p"
done
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
if [ -n "$missing" ]; then
  echo "installing:$missing" >&2
  $sudo apt-get update -q >/dev/null
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends $missing >/dev/null
fi

# The tests run a second time in a far time zone and a locale with a decimal
# comma (scripts/test.sh): both must exist on the machine.
if ! locale -a 2>/dev/null | grep -qiE '^de_DE\.utf-?8$'; then
  echo "generating the locale de_DE.UTF-8" >&2
  $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
if [ ! -e /usr/share/zoneinfo/Pacific/Chatham ]; then
  echo "the time zone data (tzdata) lacks Pacific/Chatham" >&2
  exit 1
fi
