# Drives a running station with xdotool as a person would; sourced by the scripted station tests.
# log_in reads the photo root from $root; fail and shot keep screenshots in $shots (grabbed with
# $build/grab_screen), and shot's guide pictures go to $guide.

# Waits until a command succeeds: wait_up_to <seconds> command...; wait_for: 5 s.
wait_up_to() {
  local tries=$(($1 * 20))
  shift
  for _ in $(seq 1 "$tries"); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.05
  done
  return 1
}
wait_for() { wait_up_to 5 "$@"; }
window_named() { xdotool search --onlyvisible --name "^$1\$"; }
not_window_named() { ! xdotool search --onlyvisible --name "^$1\$"; }
active_is() { [ "$(xdotool getactivewindow getwindowname 2>/dev/null)" = "$1" ]; }
gone() { ! kill -0 "$station_pid" 2>/dev/null; }
# Entries of a folder in the file system's own order (what the station lists).
listing() { ls -U -A "$1" | grep -v '^\.' || true; }
photos_in() { ls -U -A "$1" | grep -i '\.jpg$' || true; }
index_of() { listing "$1" | grep -n -x -F "$2" | cut -d: -f1; }

step=0
fail() {
  echo "FAILED at step $step: $*" >&2
  "$build/grab_screen" "$shots/failure.png" || true
  exit 1
}
# shot <name> [guide|guide-window]: keeps the screen; with "guide", also the guide's small copy
# <name>.png of the screen, with "guide-window" of the active window (a dialog) and its frame.
shot() {
  step=$((step + 1))
  sleep 0.3
  "$build/grab_screen" "$(printf '%s/%02d-%s.png' "$shots" "$step" "$1")" || true
  case ${2:-} in
  guide) "$build/grab_screen" "$guide/$1.png" 960 || fail "no guide picture $1" ;;
  guide-window)
    local X Y WIDTH HEIGHT
    eval "$(xdotool getactivewindow getwindowgeometry --shell | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
    "$build/grab_screen" "$guide/$1.png" 0 $((X - 10)) $((Y - 40)) $((WIDTH + 20)) $((HEIGHT + 50)) ||
      fail "no guide picture $1"
    ;;
  esac
}

# Picks `customer` in the login window's list (focus starts in the password box) and logs in.
log_in() {
  local customer=$1 password=$2 index
  index=$(index_of "$root" "$customer")
  xdotool key --clearmodifiers shift+Tab Home
  for _ in $(seq 2 "$index"); do xdotool key Down; done
  xdotool key Tab ctrl+a BackSpace
  [ -n "$password" ] && xdotool type --delay 30 "$password"
  xdotool key Return
}
# Chooses item `n` (1-based) of a folder list of the main window, by a click and the keyboard.
choose_item() {
  local x=$1 n=$2
  xdotool mousemove "$x" 18 click 1
  sleep 0.4
  xdotool key Home
  for _ in $(seq 2 "$n"); do xdotool key Down; done
  xdotool key Return
  sleep 0.3
}
menu_item() { # opens the canvas menu and picks item n; a second argument names a picture of it
  xdotool mousemove 600 500 click 3
  sleep 0.4
  [ -n "${2:-}" ] && shot "$2" guide
  for _ in $(seq 1 "$1"); do xdotool key Down; done
  xdotool key Return
}
