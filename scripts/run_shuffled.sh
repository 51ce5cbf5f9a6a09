#!/usr/bin/env bash
# Runs each test binary of a build whole, in a shuffled order, all binaries side
# by side, so that a test that leaves shared state behind fails (ctest runs each
# test in a process of its own, which hides it). The end-to-end table is left
# out: each of its rows starts the whole program.
#   scripts/run_shuffled.sh <build folder> [seed]
# Without a seed each binary takes one of its own, printed for a rerun with
# --gtest_shuffle --gtest_random_seed=<seed>.
set -uo pipefail
build=$(cd "${1:?usage: run_shuffled.sh <build folder> [seed]}" && pwd)
seed=${2:-0}
limit=${SHUFFLED_TIMEOUT:-300}
out="$build/shuffled"
rm -rf "$out"
mkdir -p "$out"

export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 NO_PROXY=127.0.0.1,localhost no_proxy=127.0.0.1,localhost

pids=()
names=()
for binary in "$build"/tests/test_*; do
  [ -f "$binary" ] && [ -x "$binary" ] || continue
  name=$(basename "$binary")
  [ "$name" = test_e2e ] && continue
  mkdir -p "$out/$name"
  # Each in a folder of its own: the screenshot tests keep their shots below it.
  (cd "$out/$name" && timeout --kill-after=10 "$limit" "$binary" --gtest_shuffle --gtest_random_seed="$seed" \
    >"$out/$name.log" 2>&1) &
  pids+=($!)
  names+=("$name")
done

failed=0
for i in "${!pids[@]}"; do
  wait "${pids[$i]}"
  rc=$?
  log="$out/${names[$i]}.log"
  used=$(grep -m1 -o 'with a seed of [0-9]*' "$log" | grep -o '[0-9]*$')
  if [ "$rc" -eq 0 ]; then
    echo "shuffled ${names[$i]}: passed (seed ${used:-?})"
    continue
  fi
  failed=1
  if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
    echo "shuffled ${names[$i]}: TIMED OUT after ${limit} s (seed ${used:-?}), last test started:"
    grep '^\[ RUN' "$log" | tail -1
  else
    echo "shuffled ${names[$i]}: FAILED with exit code $rc (seed ${used:-?}):"
    grep -E '^\[  FAILED  \] [A-Za-z]' "$log" | sort -u
  fi
  echo "  log: $log"
  tail -n 30 "$log" | sed 's/^/  | /'
done
[ "${#pids[@]}" -gt 0 ] || { echo "no test binaries in $build/tests" >&2; exit 1; }
exit "$failed"
