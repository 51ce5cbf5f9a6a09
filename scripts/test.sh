#!/usr/bin/env bash
# Builds and runs every test (through ctest, then each test binary whole in a
# shuffled order, scripts/run_shuffled.sh): the plain build, then the suite again under
# AddressSanitizer+UndefinedBehaviorSanitizer and, without the widget tests, under
# ThreadSanitizer, then each fuzz target briefly (when clang is installed).
#   scripts/test.sh           all of them
#   scripts/test.sh --quick   the plain build only
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs=$(nproc)
werror=OFF
if [ "${CI:-}" = "true" ]; then
  werror=ON
fi

run_suite() {
  local dir=$1; shift
  echo "=== ${dir} ==="
  cmake -S . -B "$dir" -G Ninja -DVARNIX_WERROR=${werror} "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 300)
  # ctest runs each test in a process of its own; each binary once more, whole
  # and shuffled, fails on state a test leaves behind for the next.
  bash scripts/run_shuffled.sh "$dir"
}

run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The screenshots of the plain build, by language, for CI to keep (build/screenshots-all).
if command -v xvfb-run >/dev/null && command -v Xvfb >/dev/null; then
  JOBS="$jobs" bash scripts/screenshots.sh build || echo "Screenshots were not gathered (no X server?)"
fi

if [ "${1:-}" != "--quick" ]; then
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp"
  run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DVARNIX_SANITIZE=address -DVARNIX_BUILD_BENCH=OFF

  # Qt itself is not instrumented for TSan, so the race checks cover the programs
  # without a QApplication: the core's and the controllers' (the lens screen's
  # commands, the start-up screen), whose reports come on the worker and HTTP threads.
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp"
  run_suite build-tsan -DCMAKE_BUILD_TYPE=Debug -DVARNIX_SANITIZE=thread -DVARNIX_BUILD_BENCH=OFF \
    -DVARNIX_BUILD_UI=ON -DVARNIX_WIDGET_TESTS=OFF

  # Half a minute per target; scripts/fuzz.sh runs them longer.
  JOBS="$jobs" bash scripts/fuzz.sh 30
fi
