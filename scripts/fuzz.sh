#!/usr/bin/env bash
# Builds every libFuzzer target of tests/fuzz with clang and runs each for FUZZ_SECONDS (default 60)
# from its seed corpus. A crash, a sanitizer report or a difference from the Python reference fails the
# run; the input that did it is left in $BUILD/fuzz/findings. The seeds are never written: new inputs
# go to a scratch corpus beside the build.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}/fuzz
seconds=${FUZZ_SECONDS:-60}
python=${PYTHON:-/usr/bin/python3}

cmake -S tests/fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DPython3_EXECUTABLE="$python" >/dev/null
cmake --build "$build"

mkdir -p "$build/findings"
# The embedded interpreter keeps objects for the life of the process; leaks there are not ours.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
for binary in "$build"/fuzz_*; do
  [ -x "$binary" ] || continue
  name=${binary##*/fuzz_}
  scratch="$build/scratch/$name"
  rm -rf "$scratch" && mkdir -p "$scratch"
  seeds=tests/fuzz/corpus/$name
  [ -d "$seeds" ] || seeds=
  echo "== $name (${seconds}s)"
  if ! "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
       -artifact_prefix="$build/findings/$name-" "$scratch" $seeds 2>"$build/$name.log"; then
    status=1
    tail -40 "$build/$name.log"
  fi
  grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "$build/$name.log" | tail -2 || true
done
exit $status
