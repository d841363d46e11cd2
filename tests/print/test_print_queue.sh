#!/usr/bin/env bash
# The confirmed choice's sheet on a real CUPS queue: a private cupsd (tests/support/print_queue.sh)
# whose queue writes each job it receives to a file, then the print checks against it. A queue
# that cannot be started fails this test, saying why.
#   test_print_queue.sh <build folder>
set -uo pipefail
build=$(cd "$1" && pwd)
top=$(cd "$(dirname "$0")/../.." && pwd)
tool="$top/tests/support/print_queue.sh"
export PQ_DIR=/tmp/selvana-pq-$$ PQ_QUEUE=selvana-test
export QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 LC_ALL=C.UTF-8

for program in cupsd lpadmin lpstat pdftotext; do
  if ! command -v "$program" >/dev/null && [ ! -x "/usr/sbin/$program" ]; then
    echo "FAILED: $program is missing (scripts/install-deps.sh installs cups and poppler-utils)"
    exit 1
  fi
done
if ! bash "$tool" start; then
  echo "FAILED: the print queue could not be started; its log:"
  tail -n 20 "$PQ_DIR"/log/error_log 2>/dev/null
  bash "$tool" stop >/dev/null 2>&1
  exit 1
fi
trap 'bash "$tool" stop >/dev/null 2>&1' EXIT
CUPS_SERVER=$PQ_DIR/cups.sock SELVANA_PRINT_OUT=$PQ_DIR/out SELVANA_PRINT_QUEUE=$PQ_QUEUE \
  "$build/tests/print_queue_checks"
