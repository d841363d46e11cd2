# Drives a running station with xdotool as a person would; sourced by the scripted station tests.
# log_in reads the photo root from $root; the station's process is $station_pid; fail and shot
# keep screenshots in $shots (grabbed with $build/grab_screen), and shot's
# guide pictures go to $guide.

# Waits until a command succeeds: wait_up_to <seconds> command...; wait_for: 5 s.
wait_up_to() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    ((SECONDS <= deadline)) || return 1
    sleep 0.05
  done
}
wait_for() { wait_up_to 5 "$@"; }
# True when a command never succeeds for the next <seconds>: stays_false_for <seconds> command...
# (an absence, such as no second message box, is only seen over a while).
stays_false_for() {
  local deadline=$((SECONDS + $1))
  shift
  while ((SECONDS <= deadline)); do
    "$@" >/dev/null 2>&1 && return 1
    sleep 0.05
  done
}
window_named() { xdotool search --onlyvisible --name "^$1\$"; }
not_window_named() { ! xdotool search --onlyvisible --name "^$1\$"; }
active_is() { [ "$(xdotool getactivewindow getwindowname 2>/dev/null)" = "$1" ]; }
active_window_is_not() { [ "$(xdotool getactivewindow 2>/dev/null)" != "$1" ]; }
gone() { ! kill -0 "$station_pid" 2>/dev/null; }
# Qt names the station's process on each of its windows, popups of lists and menus included.
# A list's or the menu's popup is open: a visible window of the station that the window manager
# does not frame.
popup_open() {
  local window
  for window in $(xdotool search --onlyvisible --pid "$station_pid" 2>/dev/null); do
    xwininfo -id "$window" | grep -q 'Override Redirect State: yes' && return 0
  done
  return 1
}
# Only one station window is up, and it has the keyboard: the main window, no dialog or popup.
main_window_only() {
  [ "$(xdotool search --onlyvisible --pid "$station_pid" 2>/dev/null)" = "$(xdotool getactivewindow 2>/dev/null)" ]
}
# screen_settled <seconds> [file.png]: true once the screen has stayed alike for 0.3 s within the
# seconds given (the station has drawn what it settled on, a photo decoded, a box painted, not a
# step on the way); the settled screen is kept in the file.
screen_settled() { "$build/grab_screen" --settled "$1" "${2:-$shots/.screen-settled.png}"; }
# Entries of a folder in the order the station lists them: numbers by their value, letters
# without regard to case, other characters by their code point (enough for the tests' names).
in_station_order() { LC_ALL=C sort -f -V; }
# The folders of a folder, hidden ones aside (customers, or a customer's sub-folders).
listing() { find "$1" -mindepth 1 -maxdepth 1 -type d ! -name '.*' -printf '%f\n' | in_station_order; }
photos_in() { ls -U -A "$1" | grep -i '\.jpg$' | in_station_order || true; }
index_of() { listing "$1" | grep -n -x -F "$2" | cut -d: -f1; }

step=0
fail() {
  echo "FAILED at step $step: $*" >&2
  "$build/grab_screen" "$shots/failure.png" || true
  exit 1
}
# shot <name> [guide|guide-window]: keeps the screen; with "guide", also the guide's small copy
# <name>.png of the screen, with "guide-window" of the active window (a dialog) and its frame.
# A guide picture is made from the settled screen itself; other screenshots wait a while for one.
shot() {
  step=$((step + 1))
  local screen
  screen=$(printf '%s/%02d-%s.png' "$shots" "$step" "$1")
  if ! screen_settled 15 "$screen"; then
    [ -z "${2:-}" ] || fail "the screen did not settle for the guide picture $1"
    "$build/grab_screen" "$screen" || true
  fi
  case ${2:-} in
  guide) "$build/grab_screen" --from "$screen" "$guide/$1.png" 960 || fail "no guide picture $1" ;;
  guide-window) # the window with its frame as the window manager reports it, nothing behind it
    local window x y width height left right top bottom
    window=$(xdotool getactivewindow)
    read -r x y width height < <(xwininfo -id "$window" |
      awk -F: '/Absolute upper-left [XY]|Width|Height/ { printf "%d ", $2 } END { print "" }')
    IFS=', ' read -r left right top bottom < <(xprop -id "$window" _NET_FRAME_EXTENTS | cut -d= -f2)
    "$build/grab_screen" --from "$screen" "$guide/$1.png" 0 $((x - left)) $((y - top)) \
      $((width + left + right)) $((height + top + bottom)) || fail "no guide picture $1"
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
  wait_for popup_open || fail "the list at x=$x did not open"
  xdotool key Home
  for _ in $(seq 2 "$n"); do xdotool key Down; done
  xdotool key Return
  wait_for main_window_only || fail "the list at x=$x did not close"
}
menu_item() { # opens the canvas menu and picks item n; a second argument names a picture of it
  xdotool mousemove 600 500 click 3
  wait_for popup_open || fail "the menu did not open"
  [ -n "${2:-}" ] && shot "$2" guide
  for _ in $(seq 1 "$1"); do xdotool key Down; done
  xdotool key Return
}
