#!/usr/bin/env bash
# Regenerates the staff guide's pictures, docs/guide/pictures/*.png, from the end-to-end run of
# the station (so they always show what the station shows): scripts/guide-pictures.sh [build].
# The test command fails while a committed picture differs from what the station draws.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
if [ ! -f "$build/build.ninja" ]; then
  "$top/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
ninja -C "$build" selvana make_photos grab_screen compare_pictures
SELVANA_GUIDE_PICTURES=refresh LANG=C.UTF-8 LC_ALL=C.UTF-8 bash "$top/tests/e2e/test_station_e2e.sh" "$build"
pictures="$top/docs/guide/pictures"
rm -rf "$pictures"
mkdir -p "$pictures"
cp "$build"/artifacts/guide/*.png "$pictures/"
du -ch "$pictures"/*.png | tail -n 1
