#!/usr/bin/env bash
# Builds the normal build folder (build/) of this checkout with the test command's compiler, flags
# and cache, so that a developer's build and the test command's share compiled objects through
# ccache. scripts/dev-build.sh [ninja targets...]; no target builds everything.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
export CC=clang CXX=clang++
export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
export CCACHE_BASEDIR=$top CCACHE_NOHASHDIR=1 CCACHE_SLOPPINESS=pch_defines,time_macros
export CCACHE_DEPEND=1
if [ ! -f "$top/build/build.ninja" ]; then
  cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" >/dev/null
fi
ninja -C "$top/build" -j "$(nproc)" "$@"
