#!/usr/bin/env bash
# Builds the fuzz targets (the core and fuzz/, with clang, libFuzzer and
# ASan+UBSan) and runs each for the given number of seconds, 60 by default.
#   scripts/fuzz.sh [seconds]
# Each run starts from seeds made from valid inputs and from the corpus that
# earlier runs kept in build-fuzz/corpus/. An input that makes a target fail is
# kept in build-fuzz/findings/; turn it into a regression test where the fault
# is. Without clang or its libFuzzer runtime, fuzzing is skipped.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
jobs=${JOBS:-$(nproc)}
dir=build-fuzz
targets=(adjust_file_fuzz serial_receive_fuzz payload_fuzz firmware_decode_fuzz model_info_fuzz)

if ! command -v clang++ >/dev/null 2>&1; then
  echo "clang++ is not installed: fuzzing skipped"
  exit 0
fi
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' >"$probe/probe.cpp"
if ! clang++ -fsanitize=fuzzer "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1; then
  echo "clang++ has no libFuzzer runtime (libclang-rt-dev): fuzzing skipped"
  exit 0
fi

echo "=== ${dir} ==="
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNIX_BUILD_FUZZ=ON \
  -DVARNIX_BUILD_UI=OFF -DVARNIX_BUILD_TESTS=OFF -DVARNIX_BUILD_BENCH=OFF >/dev/null
cmake --build "$dir" -j "$jobs"

work=$(mktemp -d)
trap 'rm -rf "$probe" "$work"' EXIT
"$dir/fuzz/varnix_fuzz_seeds" "$work/seeds"
mkdir -p "$dir/findings"

export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
failed=()
for target in "${targets[@]}"; do
  echo "--- ${target}: ${seconds} s"
  mkdir -p "$dir/corpus/$target" "$work/seeds/$target"
  # The targets' own files go to a scratch folder that is removed afterwards.
  if ! TMPDIR="$work" "$dir/fuzz/$target" -max_total_time="$seconds" -max_len=8192 -timeout=10 \
      -print_final_stats=1 -artifact_prefix="$dir/findings/$target-" \
      "$dir/corpus/$target" "$work/seeds/$target" >"$work/$target.log" 2>&1; then
    tail -n 40 "$work/$target.log"
    failed+=("$target")
  else
    grep -E "^(Done|stat::number_of_executed_units)" "$work/$target.log" || true
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "Fuzzing found faults in: ${failed[*]} (inputs in $dir/findings/)"
  exit 1
fi
echo "Fuzzing found nothing in ${seconds} s per target"
