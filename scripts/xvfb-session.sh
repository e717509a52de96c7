# Sourced by the scripts that run the viewer in a virtual X server: builds
# the targets named in $targets, starts Xvfb on a free display with a
# settings folder of its own (no start-up box), and exports what the viewer
# needs. Sets $work (a temporary folder) and $xserver; the caller's EXIT trap
# must stop the processes it starts and call xvfb_session_end.
bash scripts/setup-debian.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# shellcheck disable=SC2086
cmake --build build --target $targets >&2
work="$(mktemp -d)"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xserver=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")" QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME"
printf '[General]\nHideStartupDialog=1\n' >"$XDG_CONFIG_HOME/KelView.conf"

xvfb_session_end() {
  kill "$xserver" 2>/dev/null || true
  rm -rf "$work"
}
