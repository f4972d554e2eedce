#!/usr/bin/env bash
# Installs the dependencies, builds, and runs the main job against the module simulator on a
# fresh machine folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build -j "$(nproc)"
exec bash tools/demo.sh build "$@"
