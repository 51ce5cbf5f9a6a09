#!/usr/bin/env bash
# Builds Varnix Utility and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNIX_BUILD_TESTS=OFF -DVARNIX_BUILD_BENCH=OFF >/dev/null
cmake --build build --target varnix-utility
exec ./build/varnix-utility "$@"
