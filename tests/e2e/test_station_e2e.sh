#!/usr/bin/env bash
# The whole station as a user works it: the real selvana binary under Xvfb with openbox, driven
# with xdotool (keys, clicks, the right-click menu). After each step the files on disk are
# checked and a screenshot is kept in <build>/artifacts/e2e; the steps the staff guide shows are
# also kept small in <build>/artifacts/guide and compared with the staff guide's pictures
# (scripts/guide-pictures.sh copies them into docs/).
set -euo pipefail
build=$(cd "$1" && pwd)
top=$(cd "$(dirname "$0")/../.." && pwd)
if [ -z "${DISPLAY:-}" ]; then
  exec "$top/scripts/with-x11.sh" bash "$0" "$build"
fi

shots="$build/artifacts/e2e"
guide="$build/artifacts/guide"
rm -rf "$shots" "$guide"
mkdir -p "$shots" "$guide"
work=$(mktemp -d /tmp/selvana-e2e.XXXXXX)
station_pid=
cleanup() {
  [ -n "$station_pid" ] && kill "$station_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

source "$top/tests/support/station_driver.sh"

# ---- the photo tree: two customers, the originals, 入库 and 精修 ----
root="$work/photos"
mkdir -p "$root/张三/入库" "$root/张三/精修" "$root/李四"
for i in 1 2 3 4 5; do
  "$build/make_photos" photo "$root/张三/z$i.jpg" 1600 1067 --seed "$i"
done
"$build/make_photos" photo "$root/张三/入库/s1.jpg" 1600 1067 --seed 11
"$build/make_photos" photo "$root/张三/入库/s2.jpg" 1067 1600 --seed 12
"$build/make_photos" photo "$root/张三/精修/r1.jpg" 1600 1067 --seed 21
"$build/make_photos" photo "$root/张三/精修/r2.jpg" 1600 1067 --seed 22
for i in 1 2; do
  "$build/make_photos" photo "$root/李四/l$i.jpg" 1600 1067 --seed "$((30 + i))"
done
cp -a "$root" "$work/before"

mkdir -p "$work/bin"
cp "$build/selvana" "$work/bin/"
printf '[设置]\n图片目录=%s\n统计地址=http://127.0.0.1:9/count?Selvana\n' "$root" >"$work/bin/cif.ini"

"$work/bin/selvana" >"$work/station.log" 2>&1 &
station_pid=$!

# ---- log in: a wrong password first ----
wait_for window_named "密码登入" || fail "no login window"
shot login guide-window
log_in 张三 wrong
wait_for active_is "信息：" || fail "no message for a wrong password"
shot wrong-password guide-window
xdotool key Return
wait_for active_is "密码登入" || fail "the login window did not stay open"
log_in 张三 ""
wait_up_to 15 main_window_only || fail "no main window after a right password"
shot logged-in guide

originals=($(photos_in "$root/张三"))
[ ${#originals[@]} = 5 ] || fail "expected five originals"
# The project folder chosen after login: the first in the station's order that is not 入库.
project=$(listing "$root/张三" | grep -v -x -F 入库 | head -n 1)

# ---- page with keys and clicks, then select from the originals ----
# The position text ("2/5") stands at the right end of the top strip: each page step must change
# what is drawn there, and paging back must draw the earlier text again.
screen_width=$(xdpyinfo | awk '/dimensions:/ { split($2, size, "x"); print size[1] }')
# The strip takes one row of 32 pixels where all of it fits (1920 wide), else two, the position
# at the right end of the last.
strip_height=$((screen_width >= 1920 ? 32 : 64))
position_shot() { "$build/grab_screen" "$1" 0 $((screen_width - 300)) $((strip_height - 32)) 300 32; }
position_is() { position_shot "$work/position-now.png" && cmp -s "$work/position-now.png" "$1"; }
position_is_not() { position_shot "$work/position-now.png" && ! cmp -s "$work/position-now.png" "$1"; }
position_shot "$work/position-1.png"
xdotool key Right
wait_for position_is_not "$work/position-1.png" || fail "Right did not page forward"
shot key-right
position_shot "$work/position-2.png"
xdotool mousemove 1500 600 click 1 # right half: next
wait_for position_is_not "$work/position-2.png" || fail "a click on the right half did not page"
position_is "$work/position-1.png" && fail "a click on the right half paged back"
shot click-next
xdotool mousemove 300 600 click 1 # left half: previous
wait_for position_is "$work/position-2.png" || fail "a click on the left half did not page back"
shot click-previous
xdotool key Return # selects photo 2 of the originals
wait_for test -f "$root/张三/$project/${originals[1]}" ||
  fail "Enter did not move ${originals[1]} to $project"
wait_for test ! -e "$root/张三/${originals[1]}" || fail "${originals[1]} is still in the originals"
cmp -s "$root/张三/$project/${originals[1]}" "$work/before/张三/${originals[1]}" || fail "moved photo changed"
shot selected-from-originals

# ---- the overview: G, the arrows and Enter act on the outlined photo, G back ----
# A patch of the canvas area: a photo in the full view, the first cells in the overview.
canvas_shot() { "$build/grab_screen" "$1" 0 200 100 100 100; }
canvas_is() { canvas_shot "$work/canvas-now.png" && cmp -s "$work/canvas-now.png" "$1"; }
canvas_is_not() { canvas_shot "$work/canvas-now.png" && ! cmp -s "$work/canvas-now.png" "$1"; }
canvas_shot "$work/canvas-full.png"
position_shot "$work/position-before-overview.png"
xdotool key g
wait_for canvas_is_not "$work/canvas-full.png" || fail "G did not open the overview"
shot overview guide
canvas_shot "$work/canvas-overview.png"
xdotool key Right # the outline and the position move on to photo 4 of the originals
wait_for position_is_not "$work/position-before-overview.png" || fail "Right did not move the outline"
position_shot "$work/position-outlined.png"
xdotool key Return # selects the outlined photo
wait_for test -f "$root/张三/$project/${originals[3]}" ||
  fail "Enter in the overview did not move ${originals[3]} to $project"
shot overview-selected
xdotool key ctrl+z
wait_for test -f "$root/张三/${originals[3]}" || fail "Ctrl+Z in the overview did not bring ${originals[3]} back"
wait_for position_is "$work/position-outlined.png" || fail "the outline did not follow the undo"
xdotool key g
wait_for canvas_is_not "$work/canvas-overview.png" || fail "G did not close the overview"
position_is "$work/position-outlined.png" || fail "G did not return to the outlined photo"
shot overview-closed
xdotool key g
wait_for canvas_is "$work/canvas-overview.png" || fail "G did not open the overview again"
# The third cell: the first of the originals (精修's own photos come first, badged 已选).
columns=$((screen_width / 320 > 6 ? screen_width / 320 : 6))
side=$((screen_width / columns))
xdotool mousemove $(((screen_width - columns * side) / 2 + 2 * side + side / 2)) $((strip_height + side / 2)) click 1
wait_for canvas_is_not "$work/canvas-overview.png" || fail "a click on a cell did not close the overview"
wait_for position_is_not "$work/position-outlined.png" || fail "a click on the third cell did not show it"
shot overview-clicked

# ---- compare: C shows the shown photo and the next; the arrows page the right half ----
right_shot() { "$build/grab_screen" "$1" 0 $((screen_width * 3 / 4 - 150)) 400 100 100; }
right_is_not() { right_shot "$work/right-now.png" && ! cmp -s "$work/right-now.png" "$1"; }
position_shot "$work/position-clicked.png"
xdotool key Right # on to the next photo of the originals
wait_for position_is_not "$work/position-clicked.png" || fail "Right did not page on"
position_shot "$work/position-before-compare.png"
canvas_shot "$work/canvas-before-compare.png"
xdotool key c
wait_for canvas_is_not "$work/canvas-before-compare.png" || fail "C did not open the compare view"
# The outlined right half is the shown photo: the position names the next photo.
wait_for position_is_not "$work/position-before-compare.png" || fail "the right half is not the next photo"
shot compare guide
right_shot "$work/right-next.png"
xdotool key Right
wait_for right_is_not "$work/right-next.png" || fail "Right did not page the right half"
compared=$(photos_in "$root/张三" | wc -l)
xdotool key Return # picks the right-hand photo
wait_for test "$(photos_in "$root/张三" | wc -l)" = $((compared - 1)) || fail "Enter in compare picked nothing"
shot compare-selected
xdotool key ctrl+z
wait_for test "$(photos_in "$root/张三" | wc -l)" = "$compared" || fail "Ctrl+Z in compare did not bring the pick back"
xdotool key c
wait_for position_is "$work/position-before-compare.png" || fail "C did not return to the left photo"

# ---- the package: set from the menu (the password is still empty), counted past it ----
menu_item 3
wait_for active_is "套餐张数" || fail "套餐张数 did not ask for the package size"
xdotool type --delay 30 "1"
xdotool key Return
wait_for main_window_only || fail "the package window did not close"
grep -q '^套餐张数=1' "$root/张三/选片.ini" || fail "the package size was not written"
shot package-set
picks=$(photos_in "$root/张三/$project" | wc -l)
xdotool key Return # a pick past the package of one
wait_for active_is "信息：" || fail "no message for the pick past the package"
shot package-exceeded guide-window
xdotool key Return
[ "$(photos_in "$root/张三/$project" | wc -l)" = $((picks + 1)) ] || fail "the pick past the package did not happen"
xdotool key ctrl+z
wait_for test "$(photos_in "$root/张三" | wc -l)" = 4 || fail "Ctrl+Z did not take the pick back"

# ---- delete in the originals is refused ----
xdotool key Delete
wait_for active_is "信息：" || fail "no message for deleting an original"
shot delete-original-refused guide-window
xdotool key Return
[ "$(photos_in "$root/张三" | wc -l)" = 4 ] || fail "an original was deleted"

# ---- the source list: 入库; select copies, delete moves back ----
stock_index=$(($(index_of "$root/张三" 入库) + 1))
choose_item 200 "$stock_index"
shot source-stock-in guide
stock=($(photos_in "$root/张三/入库"))
refine_index=$(index_of "$root/张三" 精修)
choose_item 550 "$refine_index" # project: 精修
xdotool key Return # copies stock-in photo 1 into 精修
wait_for test -f "$root/张三/精修/${stock[0]}" || fail "select from 入库 did not copy ${stock[0]}"
[ -f "$root/张三/入库/${stock[0]}" ] || fail "select from 入库 removed the source"
shot selected-from-stock-in
xdotool key Left Delete # back to photo 1, delete: moves back to the originals
wait_for test -f "$root/张三/${stock[0]}" || fail "delete in 入库 did not move ${stock[0]} back"
wait_for test ! -e "$root/张三/入库/${stock[0]}" || fail "${stock[0]} still in 入库"
shot deleted-from-stock-in

# ---- delete in the project folder 精修: a photo found nowhere else goes back to the originals,
# a copy (its source still holds the same bytes) into the hidden deleted-photos folder ----
refine_source=$((refine_index + 1))
choose_item 200 "$refine_source"
refined=($(photos_in "$root/张三/精修"))
[ "${refined[*]}" = "r1.jpg r2.jpg ${stock[0]} ${originals[1]}" ] || fail "unexpected 精修: ${refined[*]}"
xdotool key Delete # r1.jpg: nowhere else
wait_for test -f "$root/张三/r1.jpg" || fail "r1.jpg was not taken back to the originals"
wait_for test ! -e "$root/张三/精修/r1.jpg" || fail "delete in 精修 left r1.jpg"
xdotool key Right Delete # on from r2.jpg to ${stock[0]}, the copy of a photo now in the originals
wait_for test -f "$root/张三/.回收站/${stock[0]}" || fail "${stock[0]} not kept in .回收站"
wait_for test ! -e "$root/张三/精修/${stock[0]}" || fail "delete in 精修 left ${stock[0]}"
shot deleted-from-refined
copy=${stock[0]} # selected from 入库, whose photo went back to the originals since
for i in "${!refined[@]}"; do [ "${refined[$i]}" = "$copy" ] && at=$i; done
for _ in $(seq 2 "$at"); do xdotool key Right; done # the list now starts at refined[1]
xdotool key Delete
wait_for test -f "$root/张三/.回收站/$copy" || fail "the copy $copy not kept in .回收站"
cmp -s "$root/张三/$copy" "$work/before/张三/入库/$copy" || fail "the original of $copy changed"

# ---- change the password, then change customer with it ----
menu_item 1 menu
wait_for active_is "密码修改" || fail "no password-change window"
xdotool key Tab # the old password is empty
xdotool type --delay 30 "5678"
xdotool key Tab # the new password once more
xdotool type --delay 30 "5678"
shot password-change guide-window
xdotool key Return
wait_for active_is "信息：" || fail "no message after the password change"
xdotool key Return
[ "$(stat -c %s "$work/bin/dat.ini")" = 12 ] || fail "dat.ini should hold four groups"

menu_item 2
wait_for active_is "密码登入" || fail "no login window for 更改客户"
log_in 李四 wrong
wait_for active_is "信息：" || fail "the old empty password was accepted after the change"
xdotool key Return
log_in 李四 5678
wait_for active_is "信息：" || fail "the login did not say that 李四 has no project folder"
shot no-project-folder guide-window
xdotool key Return
wait_up_to 15 main_window_only || fail "no main window after changing customer"
shot changed-customer
xdotool key Return # selects 李四's first photo into... nothing: 李四 has no project folder
wait_for active_is "信息：" || fail "select without a project folder was not refused"
xdotool key Return
[ "$(photos_in "$root/李四" | wc -l)" = 2 ] || fail "李四's photos moved"

# ---- quit from the menu: a customer is logged in, so only with the station password ----
menu_item 4
wait_for active_is "退出" || fail "退出 did not ask for the station password"
xdotool type --delay 30 "0000"
xdotool key Return
wait_for active_is "信息：" || fail "a wrong password was not refused"
xdotool key Return
wait_for active_is "退出" || fail "the password window did not stay"
xdotool type --delay 30 "5678"
shot quit-password
xdotool key Return
# The sanitizer build checks the whole heap for leaks before it ends: seconds on a loaded machine.
wait_up_to 30 gone || fail "退出 did not end the station"
code=0
wait "$station_pid" || code=$?
station_pid=
[ "$code" = 0 ] || fail "exit code $code"
step=$((step + 1))
echo "end-to-end: $step steps passed; screenshots in $shots"

# ---- the staff guide shows what the station drew now ----
# Each committed picture must match the one just taken, up to anti-aliasing and dithering
# (tools/compare_pictures), and the guide must have every picture the run takes.
# scripts/guide-pictures.sh runs this test to make the pictures: it skips the comparison.
[ "${SELVANA_GUIDE_PICTURES:-}" = refresh ] && exit 0
committed="$top/docs/guide/pictures"
stale=()
for picture in "$guide"/*.png "$committed"/*.png; do
  name=$(basename "$picture")
  [[ " ${stale[*]} " == *" $name "* ]] && continue
  if [ ! -f "$guide/$name" ] || [ ! -f "$committed/$name" ]; then
    stale+=("$name")
  elif ! verdict=$("$build/compare_pictures" "$committed/$name" "$guide/$name"); then
    echo "guide picture $name: $verdict" >&2
    stale+=("$name")
  fi
done
if [ ${#stale[@]} -gt 0 ]; then
  echo "FAILED: the staff guide's pictures differ from what the station draws now:" \
    "${stale[*]} (taken now: $guide). Refresh them with: bash scripts/guide-pictures.sh" >&2
  exit 1
fi
# A picture the guide never shows is a step nobody checks against its text.
unshown=()
for picture in "$committed"/*.png; do
  grep -qF "(pictures/$(basename "$picture"))" "$top/docs/guide/README.md" ||
    unshown+=("$(basename "$picture")")
done
[ ${#unshown[@]} -eq 0 ] || fail "the staff guide shows no ${unshown[*]}"
echo "the staff guide's pictures match the station: $(ls "$committed" | wc -l) compared"
