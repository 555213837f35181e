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
# the base folder makes its entries hold for any checkout of the project.
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="$PWD"
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}"
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDX_SANITIZE=ON "${launcher[@]}"
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs"

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DDX_FUZZ=ON -DDX_BUILD_GUI=OFF -DDX_BUILD_TESTS=OFF "${launcher[@]}"
cmake --build build-fuzz -j "$jobs" --target dxfuzz
ctest --test-dir build-fuzz -L fuzz --output-on-failure -j "$jobs"
