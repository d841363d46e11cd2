#!/usr/bin/env bash
# The installed station as a kiosk, on an X server of its own with no window manager but the
# session's: the station session (selvana-session, set up with selvana-setup --kiosk) offers a
# customer nothing but the station — the window manager's keys and desktop clicks do nothing,
# no other window appears — and a station that ends comes back at once. Then openbox's own
# session (openbox-session) starts the station from the autostart entry of selvana-setup; on that
# ordinary desktop, once a customer is logged in, the window manager can neither close the
# station nor keep it iconified or on another desktop.
set -euo pipefail
build=$(cd "$1" && pwd)
top=$(cd "$(dirname "$0")/../.." && pwd)
if [ -z "${DISPLAY:-}" ]; then
  SELVANA_X11_WM=none exec "$top/scripts/with-x11.sh" bash "$0" "$build"
fi
source "$top/tests/support/station_driver.sh"

work=$(mktemp -d /tmp/selvana-session.XXXXXX)
shots="$work"
session_pid=
stop_session() { # the session runs in a process group of its own: its window manager, its station
  [ -n "$session_pid" ] || return 0
  kill -- -"$session_pid" 2>/dev/null || true
  wait "$session_pid" 2>/dev/null || true
  session_pid=
}
cleanup() {
  stop_session
  [ -n "${KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

# ---- installed as the package installs it ----
installed="$work/root"
DESTDIR="$installed" cmake --install "$build" --prefix /usr >"$work/install.log" ||
  fail "cmake --install"
xsession="$installed/usr/share/xsessions/selvana.desktop"
for line in 'Name=相片选片' 'Exec=/usr/bin/selvana-session'; do
  grep -qxF "$line" "$xsession" || fail "the session entry lacks $line"
done

export HOME="$work/home"
mkdir -p "$HOME"
"$installed/usr/bin/selvana-setup" --kiosk >"$work/setup.log" || fail "selvana-setup --kiosk"
grep -qx 'Session=selvana' "$HOME/.dmrc" || fail "--kiosk did not choose the station session"
grep -q 'autologin-session=selvana' "$work/setup.log" || fail "--kiosk does not say how to log in"
root="$work/photos"
mkdir -p "$root/张三/精修"
for i in 1 2; do "$build/make_photos" photo "$root/张三/p$i.jpg" 800 600 --seed "$i"; done
printf '[设置]\n图片目录=%s/\n统计地址=http://127.0.0.1:9/count?Selvana\n' "$root" \
  >"$HOME/selvana-station/cif.ini"

station_of_session() { pgrep -P "$session_pid" -x selvana; }
# What the session did, for a failure that happens only now and then: its log, its processes
# (where each one waits), the windows on the screen, and each thread's place in the station.
session_failed() {
  {
    echo "--- session log"
    tail -n 40 "$work/session.log"
    echo "--- session processes"
    ps -o pid,ppid,stat,wchan:24,etime,cmd -g "$session_pid" || true
    echo "--- windows"
    local w
    for w in $(xdotool search --name . 2>/dev/null); do
      echo "$w $(xdotool getwindowname "$w" 2>/dev/null)"
    done
    local station
    station=$(station_of_session || true)
    if [ -n "$station" ] && command -v gdb >/dev/null; then
      echo "--- station threads"
      timeout 60 gdb -batch -p "$station" -ex 'thread apply all bt 12' 2>&1 | grep -E '^(Thread|#)'
    fi
  } >&2
  fail "$@"
}
# Top-level windows that are on the screen: the station's in their frames, and any menu, dock
# or popup the window manager shows.
viewable() {
  local w
  for w in $(xwininfo -root -children | awk '/^ +0x/ { print $1 }'); do
    if xwininfo -id "$w" | grep -q 'Map State: IsViewable'; then echo "$w"; fi
  done
}
screen_changed_from() { [ "$(viewable)" != "$1" ]; }
# Something that should not happen is given a second to happen. Looked at five times a second:
# each look starts a client for every window, and what a key or a click would open stays open.
stays() {
  local deadline=$((SECONDS + 1))
  while ((SECONDS <= deadline)); do
    "$@" >/dev/null 2>&1 && return 1
    sleep 0.2
  done
}

# ---- the station session ----
setsid "$installed/usr/bin/selvana-session" >"$work/session.log" 2>&1 &
session_pid=$!
# The first start of a fresh account (its own font cache, its first settings) is the slowest;
# once, in a loaded CI run, it took longer than 60 s with no cause seen.
wait_up_to 120 window_named "密码登入" || session_failed "the session shows no login window"
one_desktop() { [ "$(xprop -root _NET_NUMBER_OF_DESKTOPS)" = '_NET_NUMBER_OF_DESKTOPS(CARDINAL) = 1' ]; }
wait_for one_desktop ||
  fail "the session's window manager offers more than one desktop"

# The desktop around the login window: no click opens a menu there.
before=$(viewable)
for button in 1 2 3; do
  xdotool mousemove 5 5 click "$button"
  stays screen_changed_from "$before" || fail "button $button on the desktop showed a window"
done

log_in 张三 ""
wait_up_to 30 active_is selvana || session_failed "the main window did not come up"
station=$(station_of_session)
before=$(viewable)
for keys in alt+F4 super+d ctrl+alt+Left ctrl+alt+Right shift+alt+Left alt+space alt+Tab \
  ctrl+alt+t alt+F2; do
  xdotool key --clearmodifiers "$keys"
  stays screen_changed_from "$before" || fail "$keys changed the screen: $(viewable)"
  active_is selvana || fail "$keys took the station from the front"
  [ "$(station_of_session)" = "$station" ] || fail "$keys ended the station"
done
xdotool key Escape # whatever a key may have opened in the station is closed again

# A station that ends is started again, whatever the reason.
kill -KILL "$station"
restarted() { [ -n "$(station_of_session)" ] && [ "$(station_of_session)" != "$station" ]; }
SECONDS=0
wait_up_to 3 restarted || fail "the station was not started again within 3 s"
wait_up_to 30 window_named "密码登入" || session_failed "the restarted station shows no login window"
echo "killed station: started again, login window after ${SECONDS} s"

# A main window another program destroys (or withdraws) leaves no live station behind a black
# screen: the station ends and the session starts it again.
log_in 张三 ""
wait_up_to 30 active_is selvana || fail "the restarted station's main window did not come up"
station=$(station_of_session)
xdotool windowclose "$(xdotool getactivewindow)" 2>/dev/null || true
wait_up_to 10 restarted || fail "a station whose window was destroyed was not started again"
wait_up_to 30 window_named "密码登入" || fail "the station started again shows no login window"
stop_session

# ---- openbox's own session: the autostart entry starts the station ----
"$installed/usr/bin/selvana-setup" --no-kiosk >/dev/null
"$installed/usr/bin/selvana-setup" --autostart >/dev/null
# The kiosk's single desktop would otherwise stay the X server's choice.
xprop -root -remove _NET_NUMBER_OF_DESKTOPS
setsid openbox-session >"$work/openbox-session.log" 2>&1 &
session_pid=$!
wait_up_to 30 window_named "密码登入" ||
  fail "openbox-session did not start the station: $(cat "$work/openbox-session.log")"

log_in 张三 ""
wait_up_to 30 active_is selvana || fail "the main window did not come up on the desktop"
main=$(xdotool getactivewindow)
station=$(pgrep -x -f "$HOME/selvana-station/selvana")
station_gone() { ! kill -0 "$station" 2>/dev/null; }
on_screen() { xwininfo -id "$main" | grep -q 'Map State: IsViewable' && active_is selvana; }
xdotool key alt+F4
stays station_gone || fail "Alt+F4 ended the station"
hidden() { ! on_screen; }
xdotool windowminimize "$main"
wait_up_to 1 hidden || true # it may be back before it is seen hidden
wait_for on_screen || fail "the iconified station did not come back"
xdotool set_desktop_for_window "$main" 2
wait_up_to 1 hidden || true
wait_for on_screen || fail "the station moved to another desktop did not come back"
xdotool key ctrl+alt+Right
wait_for on_screen || fail "the station did not follow to the next desktop"
station_gone && fail "the station ended"
# Withdrawn by another program, the window cannot be asked back: the station ends, with its code.
xdotool windowunmap "$main"
wait_up_to 10 station_gone || fail "a station whose window was withdrawn is still running"
echo "station session: locked, restarted; openbox session: started from autostart"
