#!/usr/bin/env bash
# A hostile tree met by the real selvana binary under Xvfb: a photo whose name a file server reads
# as a path into another customer's folder, a folder under a photo's name in the project folder,
# and a bin that is a link to a folder outside the photo root (holding old files an old sweep took
# for leftovers). Each select or delete is refused with one message box, and after each step every
# name, link and content under the work folder is exactly as before.
set -euo pipefail
build=$(cd "$1" && pwd)
top=$(cd "$(dirname "$0")/../.." && pwd)
if [ -z "${DISPLAY:-}" ]; then
  exec "$top/scripts/with-x11.sh" bash "$0" "$build"
fi

shots="$build/artifacts/e2e-hostile-trees"
rm -rf "$shots"
mkdir -p "$shots"
work=$(mktemp -d /tmp/selvana-e2e-hostile.XXXXXX)
root="$work/photos"
customer="$root/张三"
station_pid=
cleanup() {
  [ -n "$station_pid" ] && kill "$station_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
source "$top/tests/support/station_driver.sh"

photo() { "$build/make_photos" photo "$1" 800 600 --seed "$2"; }
mkdir -p "$customer/精修/y.jpg" "$root/乙" "$work/outside"
photo "$customer/a\\..\\..\\乙\\x.jpg" 1
photo "$customer/y.jpg" 2
photo "$customer/精修/k.jpg" 3
photo "$customer/k.jpg" 3 # the same photo: 精修's k.jpg is a copy, so Delete there bins it
photo "$root/乙/x.jpg" 4
echo "the studio's notes" >"$customer/精修/y.jpg/note.txt"
ln -s ../../outside "$customer/.回收站"
: >"$work/outside/old.jpg"
echo "a studio's file" >"$work/outside/.selvana-abc123.tmp"
touch -d '2 hours ago' "$work/outside/old.jpg" "$work/outside/.selvana-abc123.tmp"

# Every name under the work folder with its kind, link target or content checksum (the station's
# own folder bin/ aside).
world() {
  (cd "$work" && find . -path ./bin -prune -o -printf '%y %p %l\n' | sort &&
    find . -path ./bin -prune -o -type f -print0 | xargs -0 md5sum | sort)
}
unchanged() { diff <(world) "$work/bin/world" >&2 || fail "the tree changed"; }
# Dismisses one message box of the station; fails when none comes, or a second within 1 s.
one_message() {
  wait_for active_is "信息：" || fail "no message box"
  xdotool key Return
  wait_for not_window_named "信息：" || true
  stays_false_for 1 active_is "信息：" || fail "a second message box"
}
# 精修 is the customer's only sub-folder: the first project folder, the second source folder.
choose_project_folder() { choose_item 550 1; }
choose_project_as_source() { choose_item 200 2; }

mkdir -p "$work/bin"
cp "$build/selvana" "$work/bin/"
printf '[设置]\n图片目录=%s\n' "$root" >"$work/bin/cif.ini"
world >"$work/bin/world"
"$work/bin/selvana" >"$work/bin/station.log" 2>&1 &
station_pid=$!
wait_for window_named "密码登入" || fail "no login window"
log_in 张三 ""
wait_up_to 15 main_window_only || fail "no main window after logging in"
unchanged # opening the customer swept nothing through the linked bin
choose_item 200 1
choose_project_folder
shot opened

# ---- 1: the photo whose name a file server reads as a path (shown first, in natural order) ----
xdotool key Return
one_message
unchanged
shot name-read-as-a-path

# ---- 2: y.jpg onto the folder 精修/y.jpg (past k.jpg) ----
for _ in 1 2; do
  xdotool key Right
  screen_settled 15 || fail "the next photo was not drawn"
done
xdotool key Return
one_message
unchanged
shot folder-in-the-way

# ---- 3: delete the copy k.jpg in 精修 into the bin that links outside the photo root ----
choose_project_as_source
xdotool key Delete
one_message
unchanged
shot bin-is-a-link
echo "hostile trees end-to-end: $step steps passed; screenshots in $shots"
