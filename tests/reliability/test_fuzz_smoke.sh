#!/usr/bin/env bash
# Every fuzz target for a few seconds (7 s each keeps the four targets within about half a minute
# of fuzzing), in the clang build named by SELVANA_FUZZ_BUILD, else in one of its own under the
# test build folder. The test command builds one before its test runs and names it, so the normal
# and the sanitizer runs share it and neither builds it again.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
exec bash "$top/scripts/fuzz.sh" "${SELVANA_FUZZ_BUILD:-$1/fuzz-smoke}" "${SELVANA_FUZZ_SECONDS:-7}"
