#!/usr/bin/env bash
# Builds a Release build in build-release and runs the benchmarks: paging (decode, key press to
# canvas on 1920x1080 and 2560x1440, colour management, peak memory), zoom (wheel to the zoomed
# region on screen, the rest filled in; peak memory zooming very large photos), the overview grid
# (300 photos of 24 MP: thumbnails and sharp cells after showing it, cold and opened again, peak
# memory), then file work (listing, selects), look-alike grouping and S side by side, turned
# portraits (decode of Exif-turned photos beside upright ones), then key press to screen measured
# from outside the station under Xvfb + openbox (single presses, a held key and the zoom,
# 1920x1080 and 2560x1440; G to the overview of 300 photos). Arguments go to the paging benchmark
# (--count N photos of each kind, --rounds R, --full for the 45 MP memory figure, --progressive
# for progressive photos too); --keys-only runs only the key measurements.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build-release
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DSELVANA_BUILD_TESTS=OFF >/dev/null
ninja -C "$build" bench_paging bench_zoom bench_zoom_memory bench_overview bench_compare bench_files bench_keys \
  bench_look_alike bench_group_view bench_upright \
  keylat keyhold make_photos
echo "Load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores (figures are noisy when others run)"
if [ "${1:-}" != "--keys-only" ]; then
  QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build/bench/bench_paging" "$@"
  QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build/bench/bench_zoom"
  QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build/bench/bench_zoom_memory"
  QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build/bench/bench_overview"
  QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build/bench/bench_overview" --count 5000
  QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build/bench/bench_compare"
  QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build/bench/bench_files"
  QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build/bench/bench_look_alike"
  QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build/bench/bench_group_view"
  QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build/bench/bench_upright"
fi

# Key press to screen: the station full-screen on a private X server of each size, 10 camera-like
# photos (quality 92, an Exif thumbnail) of each kind; every kind in a station process of its own.
photos=$(mktemp -d "${TMPDIR:-/tmp}/selvana-keys.XXXXXX")
trap 'rm -rf "$photos"' EXIT
# A portrait is stored turned, as cameras store it (Exif orientation 6).
kinds=("24MP-baseline 6000 4000" "24MP-portrait 6000 4000 --orientation 6"
  "45MP-baseline 8192 5464" "24MP-progressive 6000 4000 --progressive")
names=()
for kind in "${kinds[@]}"; do
  read -r name width height extra <<<"$kind"
  read -r -a options <<<"${extra:-}"
  "$build/make_photos" set "$photos/bench/$name" 10 "$width" "$height" --quality 92 --thumbnail \
    "${options[@]}"
  names+=("$name")
done
echo
echo "Key press to screen, from outside the station (XTEST presses, the X server's damage reports):"
echo "  single: 20 presses of Right 400 ms apart, neighbours decoded ahead; key to the last repaint"
echo "  held: 75 presses 40 ms apart (3 s at 25/s): frozen = longest time without a new picture"
echo "  during the hold, settle = release to the last repaint, shown = pictures during the hold;"
echo "  at/want = final position / the number of presses from the first; sharp = the last photo's"
echo "  full picture on the canvas; peak = the station process's VmHWM"
echo "  zoom: Z on a photo just paged to, median ms from the key to the last repaint of the sharp"
echo "  100% view: Z now = pressed the moment the photo is sharp (8 photos), Z look = after a second"
echo "  of looking at it (8 others; its full resolution decoded ahead meanwhile); sharp = zooms"
echo "  whose view was sharp then; peak = VmHWM after them"
for screen in 1920x1080 2560x1440; do
  SELVANA_X11_SCREEN=${screen}x24 QT_QPA_PLATFORM=xcb "$top/scripts/with-x11.sh" \
    "$build/bench/bench_keys" "$photos/" "$build/bench/keylat" "$build/bench/keyhold" "${names[@]}"
done
echo "Targets: single median under 8 ms, p95 under 16; held frozen at most 250 ms, settle within"
echo "400 ms (1.5 s at 24 MP progressive), at = want, sharp; peak under 300 MB; zoom median at most"
echo "100 ms, every zoom sharp."

# The overview from outside: 300 photos of 24 MP (30 distinct ones from make_photos under 300
# names: making 300 takes a quarter of an hour), G pressed on the full-screen station.
shoot="$photos/bench/24MP-overview-300"
"$build/make_photos" set "$shoot" 30 6000 4000 --quality 92 --thumbnail
distinct=("$shoot"/*.jpg)
for i in $(seq 31 300); do
  cp "${distinct[$(((i - 1) % 30))]}" "$shoot/copy_$i.jpg"
done
echo
echo "Overview, from outside the station (keylat: G to the end of the first burst of repaints,"
echo "and to the last repaint of the screen), nothing cached, 1920x1080:"
SELVANA_X11_SCREEN=1920x1080x24 QT_QPA_PLATFORM=xcb "$top/scripts/with-x11.sh" \
  "$build/bench/bench_keys" --overview "$photos/" "$build/bench/keylat" 24MP-overview-300
echo "Targets: every visible cell's camera thumbnail within 150 ms; the first screen sharp within"
echo "1.2x the decode floor of its cells (bench_overview); opened again sharp at once; peak at most"
echo "400 MB."

# Paging while the overview's thumbnails of 300 photos are made in the background (the station
# starts the maker as the source is listed; the line under the row says how far it got).
echo
echo "Key press to screen on the 300-photo shoot, its thumbnails made ahead meanwhile:"
SELVANA_X11_SCREEN=1920x1080x24 QT_QPA_PLATFORM=xcb "$top/scripts/with-x11.sh" \
  "$build/bench/bench_keys" "$photos/" "$build/bench/keylat" "$build/bench/keyhold" 24MP-overview-300
