#!/usr/bin/env bash
# Builds Varnix Utility and starts it against a simulated adapter with a lens
# and a local server, so the program can be tried without the hardware.
#   scripts/demo.sh [--adapter-update] [--lens-update]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target varnix-utility-demo
# The simulator's pseudo-terminal tree, the server's folder and the program's
# downloaded copies live in one folder of this run, removed at the end.
run_dir=$(mktemp -d "${TMPDIR:-/tmp}/varnix-demo-XXXXXX")
trap 'rm -rf "$run_dir"' EXIT
TMPDIR="$run_dir" ./build/tests/varnix-utility-demo "$@"
