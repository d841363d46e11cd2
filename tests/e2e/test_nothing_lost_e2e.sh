#!/usr/bin/env bash
# Nothing lost, with the real selvana binary under Xvfb: same-named photos met by select and
# delete, symbolic links, a move whose source cannot be removed, a photo that
# vanished behind the station's back, and a dat.ini that links to nothing. After each step every
# photo content that existed before still exists under the photo root. Needs root (mounts).
set -euo pipefail
build=$(cd "$1" && pwd)
top=$(cd "$(dirname "$0")/../.." && pwd)
if [ -z "${DISPLAY:-}" ]; then
  exec "$top/scripts/with-x11.sh" bash "$0" "$build"
fi
if [ "$(id -u)" != 0 ]; then
  echo "FAILED: needs root to mount the photo tree read-only" >&2
  exit 1
fi

shots="$build/artifacts/e2e-nothing-lost"
rm -rf "$shots"
mkdir -p "$shots"
work=$(mktemp -d /tmp/selvana-e2e.XXXXXX)
root="$work/photos"
customer="$root/张三"
station_pid=
cleanup() {
  [ -n "$station_pid" ] && kill "$station_pid" 2>/dev/null || true
  umount "$root" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
source "$top/tests/support/station_driver.sh"

# ---- the tree: the photo root a bind mount of itself, to be made read-only (the root may be a
# mount; a customer's own folders may not) ----
mkdir -p "$customer/入库" "$customer/精修"
mount --bind "$root" "$root"
photo() { "$build/make_photos" photo "$1" 800 600 --seed "$2"; }
photo "$customer/a.jpg" 1
photo "$customer/精修/a.jpg" 2
photo "$customer/入库/b.jpg" 3
photo "$customer/精修/b.jpg" 4

# Every photo content under the root, as sorted checksums (links not followed); the customer's
# 选片.ini and pick record are no photos, and change with the project folder chosen and the picks.
contents() {
  find "$root" -type f -size +0 ! -name 选片.ini ! -name .选片记录 -exec md5sum {} + |
    cut -d' ' -f1 | sort -u
}
contents >"$work/contents"
remember() { contents | sort -u - "$work/contents" -o "$work/contents"; }
nothing_lost() {
  local missing
  missing=$(comm -23 "$work/contents" <(contents))
  [ -z "$missing" ] || fail "photo contents lost: $missing"
}
same() { cmp -s "$1" "$2" || fail "$1 does not hold the photo of $2"; }
# Dismisses `count` message boxes of the station; fails when fewer come, or one more within 1 s.
messages() {
  local count=$1 seen box
  for seen in $(seq 1 "$count"); do
    wait_for active_is "信息：" || fail "expected $count message boxes, saw $((seen - 1))"
    box=$(xdotool getactivewindow)
    xdotool key Return
    # Each message is a box of its own: the next one, if any, is another window.
    wait_for active_window_is_not "$box" || fail "message box $seen did not close"
  done
  stays_false_for 1 active_is "信息：" || fail "expected $count message boxes, saw more"
}
choose_source() { choose_item 200 "$(($(index_of "$customer" "$1") + 1))"; }
choose_originals() { choose_item 200 1; }
# The project list is read at login: its order is the folder's order then.
choose_project() { choose_item 550 "$(grep -n -x -F "$1" "$work/projects" | cut -d: -f1)"; }

mkdir -p "$work/bin"
cp "$build/selvana" "$work/bin/"
printf '[设置]\n图片目录=%s\n' "$root" >"$work/bin/cif.ini"
listing "$customer" >"$work/projects"
"$work/bin/selvana" >"$work/station.log" 2>&1 &
station_pid=$!
wait_for window_named "密码登入" || fail "no login window"
log_in 张三 ""
wait_up_to 15 main_window_only || fail "no main window after logging in"
choose_originals
choose_project 精修
shot chosen-project

# ---- 1: select from the originals onto another photo of that name in the project ----
cp "$customer/精修/a.jpg" "$work/a-refined"
cp "$customer/a.jpg" "$work/a-original"
xdotool key Return
messages 1 # one box: the replaced photo was kept (the list, empty now, says nothing more)
same "$customer/精修/a.jpg" "$work/a-original"
same "$customer/.回收站/a.jpg" "$work/a-refined"
nothing_lost
shot select-onto-same-name

# ---- 2: copy from 入库 onto the retoucher's photo of that name ----
cp "$customer/精修/b.jpg" "$work/b-refined"
choose_source 入库
xdotool key Return
messages 1
same "$customer/精修/b.jpg" "$customer/入库/b.jpg"
same "$customer/.回收站/b.jpg" "$work/b-refined"
nothing_lost
shot copy-onto-retouched

# ---- 3: delete in 入库 onto another original of that name ----
photo "$customer/b.jpg" 5
remember
cp "$customer/b.jpg" "$work/b-original"
cp "$customer/入库/b.jpg" "$work/b-stock-in"
xdotool key Delete
messages 1 # one box: the replaced original was kept
same "$customer/b.jpg" "$work/b-stock-in"
same "$customer/.回收站/b (2).jpg" "$work/b-original"
nothing_lost
shot delete-onto-original

# ---- 4: a photo in 入库 that links to the original it goes back onto ----
photo "$customer/c.jpg" 6
remember
ln -s ../c.jpg "$customer/入库/c.jpg"
choose_source 入库
xdotool key Delete
messages 1 # the list is empty now
[ -f "$customer/c.jpg" ] && [ ! -L "$customer/c.jpg" ] || fail "c.jpg is no real photo"
[ ! -e "$customer/入库/c.jpg" ] && [ ! -L "$customer/入库/c.jpg" ] || fail "the link stayed"
nothing_lost
shot delete-link-onto-its-photo

# ---- 6: a photo another station took away in the meantime ----
photo "$customer/入库/d.jpg" 7
photo "$customer/入库/e.jpg" 8
remember
choose_source 入库
shown=$(photos_in "$customer/入库" | head -n 1)
other=$(photos_in "$customer/入库" | tail -n 1)
mv "$customer/入库/$shown" "$customer/$shown"
xdotool key Return
messages 1 # the photo is no longer there
xdotool key Return # the list went on to the other photo: this one is selected
wait_for cmp -s "$customer/精修/$other" "$customer/入库/$other" || fail "$other was not copied"
nothing_lost
shot vanished-photo

# ---- 5: a move whose source cannot be removed ----
choose_originals
choose_project 精修
# A new photo of its own, the first in shoot order, so that the move meets no name in 精修.
photo "$customer/0-new.jpg" 7
first=0-new.jpg
choose_source 入库
choose_originals
shot chosen-project-again
mount -o remount,bind,ro "$root"
xdotool key Return
messages 1
xdotool key Return # again: still a true message, still no copy
messages 1
mount -o remount,bind,rw "$root"
[ -f "$customer/$first" ] || fail "$first left the originals"
[ ! -e "$customer/精修/$first" ] || fail "a copy of $first stayed in the project folder"
nothing_lost
shot move-source-read-only
xdotool key Return # now the move completes
wait_for test -f "$customer/精修/$first" || fail "the move did not complete"
wait_for test ! -e "$customer/$first" || fail "the move left $first in the originals"
nothing_lost

# ---- 7: a dat.ini that links to nothing refuses the empty password ----
menu_item 4
# The sanitizer build checks the whole heap for leaks before it ends: seconds on a loaded machine.
wait_up_to 30 gone || fail "退出 did not end the station"
wait "$station_pid" || true
ln -s /unmounted/share/dat.ini "$work/bin/dat.ini"
"$work/bin/selvana" >>"$work/station.log" 2>&1 &
station_pid=$!
wait_for window_named "密码登入" || fail "no login window"
log_in 张三 ""
wait_for active_is "信息：" || fail "the empty password logged in with a dat.ini linking to nothing"
shot password-file-unreadable
xdotool key Return
wait_for active_is "密码登入" || fail "the login window did not stay open"
nothing_lost
step=$((step + 1))
echo "nothing-lost end-to-end: $step steps passed; screenshots in $shots"
