#!/usr/bin/env bash
# Two stations selecting and deleting the same customer's photos at once, by hand: first on a
# local folder, then on a real Samba share on 127.0.0.1 (tests/support/smbshare.sh; needs root).
#   scripts/two-stations.sh [commands per station]      (default 1000)
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
operations=${1:-1000}
build="$top/build-soak"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$build" tst_station_processes || exit 1
export QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 LC_ALL=C.UTF-8 SELVANA_OPERATIONS=$operations
test_program="$build/tests/tst_station_processes"

echo "== two stations on a local folder"
"$test_program" --gtest_filter='TwoStations.*'
status=$?

echo "== two stations on a Samba share on 127.0.0.1"
tool="$top/tests/support/smbshare.sh"
export SMBT_DIR=/tmp/selvana-smbt SMBT_SHARE=/srv/selvana-share SMBT_MNT=/mnt/selvana-smb
bash "$tool" stop >/dev/null 2>&1
if ! bash "$tool" start; then
  echo "the Samba share could not be started (root, samba and smbnetfs needed): not run on it"
  bash "$tool" stop >/dev/null 2>&1
  exit 1
fi
trap 'bash "$tool" stop >/dev/null 2>&1' EXIT
SELVANA_TREE_BASE="$SMBT_MNT/127.0.0.1/share" "$test_program" --gtest_filter='TwoStations.*' ||
  status=1
exit $status
