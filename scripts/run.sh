#!/usr/bin/env bash
# Builds the program and runs it against the virtual module.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
echo "The program and the virtual module are not runnable yet."
