#!/usr/bin/env bash
# Installs what is missing, builds the station twice (normal, and with AddressSanitizer and
# UndefinedBehaviorSanitizer) and the fuzz targets once, and runs every test of both builds (the
# fuzz smoke test runs the one fuzz build, so it runs once, with the normal build's tests); builds
# it a third time without X11 and runs that build's key test. Prints the time of each phase at
# the end.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"

# clang compiles the station and its tests in about two thirds of the time g++ takes (the test
# programs' precompiled header costs g++ over a second for every file), and the sanitizer build in
# under half; both compilers build it free of warnings.
export CC=clang CXX=clang++

# ccache: the build without X11 takes every object it shares with the normal build from the
# cache, and a second run of this command compiles only what changed. Objects are keyed by paths
# relative to the checkout, so build folders share them.
export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
export CCACHE_BASEDIR=$top CCACHE_NOHASHDIR=1
# The test programs are compiled with a precompiled header: ccache caches such compiles only when
# told not to look for macros and time stamps it cannot see through the header.
export CCACHE_SLOPPINESS=pch_defines,time_macros
# Depend mode takes a compile's headers from the compiler's own list instead of preprocessing every
# file a second time: a miss on an empty cache costs next to nothing.
export CCACHE_DEPEND=1
export SELVANA_FUZZ_BUILD=$top/build-fuzz-smoke

timings=()
# phase <name> command...: runs the command and keeps its time for the summary. (A function it
# runs is called where `set -e` does not stop it: such functions return their failures.)
phase() {
  local name=$1 start=$SECONDS code=0
  shift
  "$@" || code=$?
  timings+=("$(printf '%5d s  %s' $((SECONDS - start)) "$name")")
  return $code
}
summary() {
  printf 'Phases:\n' && printf '  %s\n' "${timings[@]}"
  if [ -s "${retried:-}" ]; then
    printf 'Passed only when run again (find out why):\n' && sed 's/^/  /' "$retried"
  fi
  rm -f "${retried:-}"
}
trap summary EXIT

# Line tables (-g1) are all a failing test's backtrace needs: the libraries compile quicker.
normal_flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")

# Without X11 the keys are caught inside the station's own windows. Only the libraries, the
# station and the test of those keys: this build stays whole without costing a third full suite.
# It is built with the normal build's flags, so ccache serves what the two share, and it must be
# free of warnings (ccache replays a cached compile's warnings too).
build_without_x11() {
  cmake -S "$top" -B "$top/build-nox11" -G Ninja "${normal_flags[@]}" \
    -DSELVANA_WITH_X11=OFF -DSELVANA_BUILD_BENCH=OFF >/dev/null || return 1
  ninja -C "$top/build-nox11" -j "$(nproc)" selvana tst_command_hotkeys |
    tee "$top/build-nox11/build.log" || return 1
  if grep -q 'warning:' "$top/build-nox11/build.log"; then
    echo "The build without X11 has warnings (above)." >&2
    return 1
  fi
}

phase "normal build" "$top/scripts/build.sh" "$top/build" "${normal_flags[@]}"
phase "build without X11" build_without_x11
# Line tables (-g1) are all the sanitizers' reports need (file and line of each frame): objects
# less than half the size of full debug information, quicker to write and to link.
phase "sanitizer build" "$top/scripts/build.sh" "$top/build-asan" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DSELVANA_SANITIZE=ON -DSELVANA_BUILD_BENCH=OFF
phase "fuzz build" bash "$top/scripts/fuzz.sh" --build-only "$SELVANA_FUZZ_BUILD"

status=0
# A test that fails is run once more: on two loaded cores a rare timing fault in a test (or in the
# station) would otherwise stop everything. Every first failure is still printed in full, and the
# summary names each test that passed only on its second run: each is a fault to find, not noise.
retried=$(mktemp)
ctest_once_more() { # ctest_once_more <log> ctest arguments...
  local log=$1 code=0 name
  shift
  ctest --repeat until-pass:2 "$@" 2>&1 | tee "$log" || code=$?
  for name in $(sed -n 's/.*Test *#[0-9]*: \([^ ]*\) \.*\*\*\*.*/\1/p' "$log" | sort -u); do
    if grep -Eq "Test +#[0-9]+: $name \.+ +Passed" "$log"; then
      echo "$name, in $(basename "$(dirname "$log")")" >>"$retried"
    fi
  done
  return $code
}
run_normal_tests() { (cd "$top/build" && ctest_once_more "$top/build/ctest.log" -j2 --output-on-failure); }
# The fuzz smoke test runs the programs of the one fuzz build whichever build folder names it: the
# normal run has run it already.
run_sanitizer_tests() {
  (cd "$top/build-asan" &&
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
      LSAN_OPTIONS="suppressions=$top/tests/support/lsan.supp:print_suppressions=0" \
      UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      ctest_once_more "$top/build-asan/ctest.log" -j2 --output-on-failure -E '^test_fuzz_smoke$')
}
run_key_test_without_x11() {
  (cd "$top/build-nox11" && ctest -R '^tst_command_hotkeys$' --no-tests=error --output-on-failure)
}
phase "normal tests" run_normal_tests || status=1
phase "sanitizer tests" run_sanitizer_tests || status=1
phase "key test without X11" run_key_test_without_x11 || status=1
exit $status
