#!/usr/bin/env bash
# Builds the station and the demo photo maker (not the tests: that is scripts/test.sh), makes a
# demo photo tree if there is none, points cif.ini at it and starts the station. Without a
# display it opens a virtual screen (Xvfb with openbox) that a VNC viewer can attach to.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build"
"$top/scripts/install-deps.sh"

launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
ninja -C "$build" selvana make_photos

demo="$top/demo/photos"
if [ ! -d "$demo" ]; then
  echo "Making the demo photo tree in $demo (under a minute)..."
  "$build/make_photos" demo "$demo.partial"
  mv "$demo.partial" "$demo"
fi
# No 统计地址: the station sends no start-up hit and makes no network exchange.
printf '[设置]\n图片目录=%s/\n' "$demo" >"$build/cif.ini"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "Starting the station. To stop it: right-click the photo and choose 退出, press 退出 in"
  echo "the login window, or press Ctrl+C here."
  exec "$build/selvana"
fi

# No display: a virtual screen with a window manager, shared over VNC on this machine only.
for tool in Xvfb openbox x11vnc; do
  command -v "$tool" >/dev/null 2>&1 || { echo "run.sh: $tool is missing" >&2; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/selvana-run.XXXXXX")
pids=()
stopAll() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap stopAll EXIT
trap 'exit 130' INT TERM

waitFor() { # waitFor <tenths of a second> <command...>
  local tries=$1
  shift
  until "$@" >/dev/null 2>&1; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.1
  done
}

# -noreset: a server that resets as its last client leaves refuses clients meanwhile (the readiness
# probes below are such clients until openbox is up).
Xvfb -displayfd 3 -screen 0 "${SELVANA_SCREEN:-1920x1080x24}" -nolisten tcp -noreset \
  3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
waitFor 300 grep -q '^[0-9][0-9]*$' "$work/display" || { cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"
unset WAYLAND_DISPLAY
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
waitFor 300 sh -c "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'" || true
x11vnc -display "$DISPLAY" -localhost -nopw -forever -shared -autoport 5900 -quiet \
  >"$work/x11vnc.out" 2>"$work/x11vnc.log" &
pids+=($!)
waitFor 300 grep -q '^PORT=' "$work/x11vnc.out" || { cat "$work/x11vnc.log" >&2; exit 1; }
port=$(sed -n 's/^PORT=//p' "$work/x11vnc.out" | head -n 1)

cat <<EOF
No display here: the station runs on the virtual screen $DISPLAY.
  See it:  connect a VNC viewer to localhost:$port (for example: vncviewer localhost:$port).
           From another machine: ssh -L $port:localhost:$port $(hostname), then the same.
  Stop it: press Ctrl+C here, or choose 退出 (login window, or right-click the photo).
EOF
"$build/selvana" &
pids+=($!)
wait "${pids[-1]}"
