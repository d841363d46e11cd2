#!/usr/bin/env bash
# Installs what is missing, builds the station twice (normal, and with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test of both builds; builds it a third time without
# X11 and runs that build's key test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"

"$top/scripts/build.sh" "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
"$top/scripts/build.sh" "$top/build-asan" -DCMAKE_BUILD_TYPE=Debug -DSELVANA_SANITIZE=ON \
  -DSELVANA_BUILD_BENCH=OFF
# Without X11 the keys are caught inside the station's own windows. Only the libraries, the
# station and the test of those keys, warnings as errors: this build stays whole and clean
# without costing a third full suite.
cmake -S "$top" -B "$top/build-nox11" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSELVANA_WITH_X11=OFF -DSELVANA_BUILD_BENCH=OFF -DCMAKE_CXX_FLAGS=-Werror >/dev/null
ninja -C "$top/build-nox11" -j "$(nproc)" selvana tst_command_hotkeys

status=0
(cd "$top/build" && ctest -j2 --output-on-failure) || status=1
(cd "$top/build-asan" &&
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
  LSAN_OPTIONS="suppressions=$top/tests/support/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest -j2 --output-on-failure) || status=1
(cd "$top/build-nox11" && ctest -R '^tst_command_hotkeys$' --no-tests=error --output-on-failure) || status=1
exit $status
