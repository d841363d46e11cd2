#!/usr/bin/env bash
# The Debian package as a studio gets it: made with cpack from this build folder, checked with
# lintian, unpacked with dpkg-deb -x into a temporary root; then its files and modes, the set-up
# command (station folder, cif.ini and dat.ini kept, autostart, the kiosk's line in ~/.dmrc),
# --version, and the unpacked station run through its launcher under Xvfb: login, page, select.
set -euo pipefail
build=$(cd "$1" && pwd)
top=$(cd "$(dirname "$0")/../.." && pwd)
if [ -z "${DISPLAY:-}" ]; then
  exec "$top/scripts/with-x11.sh" bash "$0" "$build"
fi
source "$top/tests/support/station_driver.sh"

work=$(mktemp -d /tmp/selvana-package.XXXXXX)
station_pid=
cleanup() {
  [ -n "$station_pid" ] && kill "$station_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# ---- the package ----
cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack"; }
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
deb="$work/out/selvana_${version}_amd64.deb"
[ -f "$deb" ] || fail "no $deb"
lintian --fail-on error "$deb" || fail "lintian reports an error"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = selvana ] || fail "package name"
for needed in fonts-arphic-uming fontconfig openbox python3-xdg libqt6widgets6 libjpeg62-turbo libcurl4 libc6; do
  field Depends | tr ',' '\n' | grep -q "^ *$needed\\b" || fail "Depends lacks $needed"
done
dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -qx './conffiles' || fail "no conffiles"
[ "$(dpkg-deb --info "$deb" conffiles)" = /etc/selvana/cif.ini ] || fail "conffiles"

unpacked="$work/root"
dpkg-deb -x "$deb" "$unpacked"
# Path, mode of each file the package must hold.
while read -r path mode; do
  [ -f "$unpacked$path" ] || fail "missing $path"
  [ "$(stat -c %a "$unpacked$path")" = "$mode" ] || fail "$path has mode $(stat -c %a "$unpacked$path")"
done <<'FILES'
/usr/lib/selvana/selvana 755
/usr/bin/selvana-setup 755
/usr/bin/selvana-station 755
/usr/bin/selvana-session 755
/usr/share/xsessions/selvana.desktop 644
/usr/share/selvana/session/rc.xml 644
/usr/share/selvana/session/menu.xml 644
/usr/share/applications/selvana.desktop 644
/usr/share/icons/hicolor/256x256/apps/selvana.png 644
/usr/share/icons/hicolor/scalable/apps/selvana.svg 644
/usr/share/fontconfig/conf.avail/65-selvana-songti.conf 644
/etc/selvana/cif.ini 644
/usr/share/doc/selvana/copyright 644
/usr/share/doc/selvana/guide/README.md 644
FILES
dpkg-deb -c "$deb" | awk '$2 != "root/root" || ($1 !~ /^l/ && $1 ~ /w.$|w..$/) { bad = 1; print }
  END { exit bad }' || fail "an entry not owned by root or writable by others"
[ "$(readlink "$unpacked/etc/fonts/conf.d/65-selvana-songti.conf")" = \
  /usr/share/fontconfig/conf.avail/65-selvana-songti.conf ] || fail "font alias link"
cmp -s "$unpacked/usr/share/fontconfig/conf.avail/65-selvana-songti.conf" \
  "$top/scripts/fontconfig/65-selvana-songti.conf" || fail "font alias differs"
file "$unpacked/usr/share/icons/hicolor/256x256/apps/selvana.png" | grep -q '256 x 256' ||
  fail "icon is not 256 px"
desktop="$unpacked/usr/share/applications/selvana.desktop"
for line in 'Name=相片选片' 'Exec=selvana-station' 'Icon=selvana' \
  'Categories=Graphics;Photography;'; do
  grep -qxF "$line" "$desktop" || fail "launcher lacks $line"
done
grep -q '^Name\[en\]=' "$desktop" || fail "launcher lacks an English name"
python3 -c 'import sys, xml.dom.minidom; [xml.dom.minidom.parse(f) for f in sys.argv[1:]]' \
  "$unpacked"/usr/share/selvana/session/*.xml || fail "the session's settings are no XML"

# ---- dpkg into a private root: a studio's template survives a reinstall; purge says what goes ----
admin="$work/dpkg"
mkdir -p "$admin/var/lib/dpkg/info" "$admin/var/lib/dpkg/updates"
touch "$admin/var/lib/dpkg/status"
in_root() {
  dpkg --root="$admin" --log=/dev/null --force-script-chrootless --force-depends \
    --force-not-root "$@" 2>"$work/dpkg.err" || { cat "$work/dpkg.err" >&2; return 1; }
}
in_root -i "$deb" >"$work/dpkg.out" || fail "dpkg -i"
grep -q selvana-setup "$work/dpkg.out" || fail "installing does not name selvana-setup"
sed -i 's|^图片目录=$|图片目录=/srv/相片/|' "$admin/etc/selvana/cif.ini"
in_root -i "$deb" >/dev/null || fail "dpkg -i again"
grep -qx '图片目录=/srv/相片/' "$admin/etc/selvana/cif.ini" || fail "reinstall replaced the template"
in_root --remove selvana >/dev/null || fail "dpkg --remove"
[ -f "$admin/etc/selvana/cif.ini" ] || fail "remove took the template"
[ ! -e "$admin/usr/lib/selvana/selvana" ] || fail "remove left the station"
in_root --purge selvana >"$work/dpkg.out" || fail "dpkg --purge"
[ ! -e "$admin/etc/selvana" ] || fail "purge left /etc/selvana"
grep -q 'purged /etc/selvana/cif.ini' "$work/dpkg.out" || fail "purge does not say what it removes"
grep -q 'selvana-station.*left\|left' "$work/dpkg.out" || fail "purge does not say what it leaves"

# ---- --version: prints and touches nothing ----
empty="$work/version-only"
mkdir "$empty"
cp "$unpacked/usr/lib/selvana/selvana" "$empty/"
[ "$(env -u DISPLAY "$empty/selvana" --version)" = "selvana $version" ] || fail "--version"
[ "$(ls -A "$empty")" = selvana ] || fail "--version made files: $(ls -A "$empty")"

# ---- the station folder of an account ----
export HOME="$work/home"
mkdir -p "$HOME"
station="$HOME/selvana-station"
"$unpacked/usr/bin/selvana-setup" >"$work/setup.log" || fail "selvana-setup"
[ -x "$station/selvana" ] && [ ! -L "$station/selvana" ] || fail "no copy of the station"
cmp -s "$station/selvana" "$unpacked/usr/lib/selvana/selvana" || fail "copy differs"
cmp -s "$station/cif.ini" "$unpacked/etc/selvana/cif.ini" || fail "cif.ini not from the template"
# The studio's files survive a second set-up, and an upgraded executable replaces the copy.
photo_root="$work/photos"
printf '[设置]\n图片目录=%s/\n统计地址=http://127.0.0.1:9/count?Selvana\n' "$photo_root" \
  >"$station/cif.ini"
printf '00,00,00,00,' >"$station/dat.ini"
cp "$station/cif.ini" "$work/cif.ini.before"
echo "older" >"$station/selvana"
"$unpacked/usr/bin/selvana-setup" --autostart >"$work/setup.log" || fail "selvana-setup --autostart"
cmp -s "$station/cif.ini" "$work/cif.ini.before" || fail "set-up replaced cif.ini"
[ "$(cat "$station/dat.ini")" = '00,00,00,00,' ] || fail "set-up replaced dat.ini"
cmp -s "$station/selvana" "$unpacked/usr/lib/selvana/selvana" || fail "copy not refreshed"
[ -z "$(find "$station" -name '.selvana.*')" ] || fail "a temporary copy was left"
rm "$station/dat.ini"
autostart="$HOME/.config/autostart/selvana.desktop"
grep -qxF "Exec=$unpacked/usr/bin/selvana-station" "$autostart" || fail "autostart entry"
"$unpacked/usr/bin/selvana-setup" --no-autostart >/dev/null
[ ! -e "$autostart" ] || fail "autostart entry left"
# The kiosk choice is the Session= line of ~/.dmrc alone: the account's other lines stay, and a
# file that held only that choice goes when it is taken back.
dmrc="$HOME/.dmrc"
printf '[Desktop]\nLanguage=zh_CN.UTF-8\nSession=lightdm-xsession\n' >"$dmrc"
"$unpacked/usr/bin/selvana-setup" --kiosk >/dev/null || fail "selvana-setup --kiosk"
[ "$(cat "$dmrc")" = "$(printf '[Desktop]\nLanguage=zh_CN.UTF-8\nSession=selvana')" ] ||
  fail "--kiosk did not set only the session: $(cat "$dmrc")"
"$unpacked/usr/bin/selvana-setup" --no-kiosk >/dev/null
[ "$(cat "$dmrc")" = "$(printf '[Desktop]\nLanguage=zh_CN.UTF-8')" ] ||
  fail "--no-kiosk did not leave the account's own lines: $(cat "$dmrc")"
rm "$dmrc"
"$unpacked/usr/bin/selvana-setup" --kiosk >/dev/null
"$unpacked/usr/bin/selvana-setup" --no-kiosk >/dev/null
[ ! -e "$dmrc" ] || fail "--no-kiosk left a .dmrc it made: $(cat "$dmrc")"
[ -z "$(find "$HOME" -maxdepth 1 -name '.dmrc.*')" ] || fail "a temporary .dmrc was left"
"$unpacked/usr/bin/selvana-setup" --bogus 2>/dev/null && fail "an unknown option was accepted"

# ---- the unpacked station from its launcher: login, page, select ----
root=$photo_root # log_in lists this folder
mkdir -p "$root/张三/精修"
for i in 1 2 3; do
  "$build/make_photos" photo "$root/张三/p$i.jpg" 1200 800 --seed "$i"
done
originals=($(photos_in "$root/张三"))
"$unpacked/usr/bin/selvana-station" >"$work/station.log" 2>&1 &
station_pid=$!
wait_up_to 30 window_named "密码登入" || fail "no login window"
log_in 张三 ""
# The main window (named after the program) is active once the lists are filled and the keys
# are taken.
wait_up_to 30 active_is selvana || fail "the main window did not come up"
xdotool key Right Return # selects the second photo into 精修, the only project folder
wait_up_to 30 test -f "$root/张三/精修/${originals[1]}" || true
[ -f "$root/张三/精修/${originals[1]}" ] || fail "select did not move ${originals[1]} into 精修"
[ ! -e "$root/张三/${originals[1]}" ] || fail "${originals[1]} still among the originals"
kill "$station_pid"
wait "$station_pid" 2>/dev/null || true
station_pid=
echo "package: built, lintian clean, unpacked, set up and run"
