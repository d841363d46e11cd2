#!/usr/bin/env bash
# The station on a studio file server: a real Samba share on 127.0.0.1 (smbd in a network
# namespace with only loopback, mounted with the FUSE client smbnetfs, as this kernel has no CIFS)
# holds the photo tree. Runs the file-server checks, then the kill test and the two-station test
# with the tree on the share. A share that cannot be started fails this test, saying why.
#   test_file_server.sh <build folder>
set -uo pipefail
build=$(cd "$1" && pwd)
top=$(cd "$(dirname "$0")/../.." && pwd)
tool="$top/tests/support/smbshare.sh"
export SMBT_DIR=/tmp/selvana-smbt SMBT_SHARE=/srv/selvana-share SMBT_MNT=/mnt/selvana-smb
export QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 LC_ALL=C.UTF-8

if [ "$(id -u)" != 0 ]; then
  echo "FAILED: serving and mounting the Samba share needs root"
  exit 1
fi
for program in smbd smbnetfs nsenter; do
  if ! command -v "$program" >/dev/null; then
    echo "FAILED: $program is missing (scripts/install-deps.sh installs samba and smbnetfs)"
    exit 1
  fi
done
# A share of its own, with nothing an earlier run or program left on the mount.
fresh_share() {
  bash "$tool" stop >/dev/null 2>&1
  if ! bash "$tool" start; then
    echo "FAILED: the Samba share could not be started; its logs:"
    tail -n 20 "$SMBT_DIR"/log/* 2>/dev/null
    bash "$tool" stop >/dev/null 2>&1
    exit 1
  fi
}
fresh_share
trap 'bash "$tool" stop >/dev/null 2>&1' EXIT
share="$SMBT_MNT/127.0.0.1/share"
status=0
run() {
  echo "== $*"
  "$@" || status=1
}
SELVANA_TREE_BASE=$share SELVANA_SHARE_BACKING=$SMBT_SHARE run "$build/tests/file_server_checks"
# Those checks kill the server once: the client may then answer a call with an I/O error on each
# connection it held from before, so the next programs start on a fresh mount.
fresh_share
SELVANA_TREE_BASE=$share SELVANA_SHARE_BACKING=$SMBT_SHARE run "$build/tests/tst_hostile_trees"
SELVANA_TREE_BASE=$share SELVANA_KILLS=${SELVANA_KILLS:-12} \
  SELVANA_OPERATIONS=${SELVANA_OPERATIONS:-100} \
  run "$build/tests/tst_station_processes" --gtest_filter='KillRecovery.*:TwoStations.*'
exit $status
