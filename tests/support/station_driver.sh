# Drives a running station with xdotool as a person would; sourced by the scripted station tests.
# log_in reads the photo root from $root.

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
# Entries of a folder in the file system's own order (what the station lists).
listing() { ls -U -A "$1" | grep -v '^\.' || true; }
photos_in() { ls -U -A "$1" | grep -i '\.jpg$' || true; }
index_of() { listing "$1" | grep -n -x -F "$2" | cut -d: -f1; }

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
