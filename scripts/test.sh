#!/usr/bin/env bash
# Builds everything and runs every test, headless: once as built for use, once more
# built with AddressSanitizer and UndefinedBehaviorSanitizer, and then each fuzz target
# for a short, bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh --test
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)
# A compiler cache, where the machine has one, makes a rebuild of an unchanged file free;
# the base folder makes its entries hold for any checkout of the project, and the
# sloppiness lets it cache files built with the tests' precompiled headers.
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="$PWD"
  export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# A cold build of the three configurations is most of the run: the sources of each
# library are compiled together (unity build), and the optimised builds keep line tables
# only (-g1: file and line in every stack trace, a half of the compile time saved).
common=(-G Ninja -DCMAKE_UNITY_BUILD=ON "${launcher[@]}")
lines_only=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${lines_only[@]}" "${common[@]}"
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DDX_SANITIZE=ON "${common[@]}"
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs"

cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DDX_FUZZ=ON -DDX_BUILD_GUI=OFF -DDX_BUILD_TESTS=OFF \
  "${lines_only[@]}" "${common[@]}"
cmake --build build-fuzz -j "$jobs" --target dxfuzz
ctest --test-dir build-fuzz -L fuzz --output-on-failure -j "$jobs"
