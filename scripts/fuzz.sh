#!/usr/bin/env bash
# Builds every libFuzzer target of tests/fuzz with clang and runs each from its seed corpus, in one of
# two modes:
#   scripts/fuzz.sh          random runs of FUZZ_SECONDS (default 60) each, for hunting new faults
#                            (`make fuzz`);
#   scripts/fuzz.sh --fixed  the runs CI makes (`make fuzz-fixed`): the executions tests/fuzz/fixed-runs
#                            gives each target, from a fixed seed with address randomisation off, so a
#                            commit gets the same executions and the same verdict on every run.
# A crash, a sanitizer report or a difference from the Python reference fails the run, and so does a
# target of tests/fuzz/targets that was not built or did not finish its runs. The input that failed is
# left in $BUILD/fuzz/findings. The seeds are never written: new inputs go to a scratch corpus beside
# the build. FUZZ_JOBS targets run at a time (default 2).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}/fuzz
python=${PYTHON:-/usr/bin/python3}
jobs=${FUZZ_JOBS:-2}
fixed=
[ "${1:-}" = --fixed ] && fixed=1

cmake -S tests/fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DPython3_EXECUTABLE="$python" >/dev/null
cmake --build "$build"

mkdir -p "$build/findings"
# The embedded interpreter keeps objects for the life of the process; leaks there are not ours.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The references' dicts and sets iterate in one order on every run.
export PYTHONHASHSEED=0

# The fixed runs: same seed, same executions, no periodic re-read of the scratch corpus, and the same
# addresses in every run, wherever the clone lies and whatever the caller's environment holds (the
# binaries name no path of the clone: tests/fuzz/CMakeLists.txt). Addresses
# steer the runs: pybind11 keeps objects in hash tables keyed by address, whose probes are edges the
# fuzzer counts. So address randomisation is off and the target starts with a fixed environment and
# relative paths.
norandom=()
if [ -n "$fixed" ]; then
  norandom=(env -i PATH=/usr/bin:/bin HOME=/nonexistent LANG=C.UTF-8 PYTHONHASHSEED=0
            "ASAN_OPTIONS=$ASAN_OPTIONS" "UBSAN_OPTIONS=$UBSAN_OPTIONS")
  if setarch "$(uname -m)" -R true 2>/dev/null; then
    norandom+=(setarch "$(uname -m)" -R)
  else
    echo "fuzz: address randomisation cannot be turned off here; fixed runs may differ between runs" >&2
  fi
fi

# run_target <name>: one target, its log in $build/<name>.log; the exit status is the verdict.
run_target() {
  local name=$1 binary=$build/fuzz_$1 scratch=$build/scratch/$1 seeds=tests/fuzz/corpus/$1 limit
  rm -rf "$scratch" && mkdir -p "$scratch"
  [ -d "$seeds" ] || seeds=
  if [ -n "$fixed" ]; then
    limit=$(awk -v t="$name" '$1 == t { print "-seed=1 -reload=0 -runs=" $2 }' tests/fuzz/fixed-runs)
  else
    limit="-max_total_time=${FUZZ_SECONDS:-60}"
  fi
  # shellcheck disable=SC2086
  "${norandom[@]}" "$binary" $limit -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="$build/findings/$name-" "$scratch" $seeds >"$build/$name.log" 2>&1
}

# Every target the sources name must be built (and, in the fixed mode, have its runs) before any runs.
targets=()
missing=0
for source in tests/fuzz/targets/*.cpp; do
  name=$(basename "$source" .cpp)
  targets+=("$name")
  if [ ! -x "$build/fuzz_$name" ]; then
    echo "== $name: not built" >&2
    missing=1
  elif [ -n "$fixed" ] && ! awk -v t="$name" '$1 == t && $2 > 0 { found = 1 } END { exit !found }' tests/fuzz/fixed-runs; then
    echo "== $name: no runs in tests/fuzz/fixed-runs" >&2
    missing=1
  fi
done
[ "$missing" = 0 ] || exit 1

export -f run_target
export build fixed
export norandom_words="${norandom[*]}"
# Each job's verdict lands in a file; the summaries print in target order once all are done.
rm -f "$build"/*.verdict
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c '
  norandom=($norandom_words)
  if run_target "$1"; then echo ok >"$build/$1.verdict"; else echo failed >"$build/$1.verdict"; fi' _ {}

status=0
for name in "${targets[@]}"; do
  log=$build/$name.log
  executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  verdict=$(cat "$build/$name.verdict" 2>/dev/null || echo failed)
  if [ "$verdict" = ok ] && [ -z "$executed" ]; then
    verdict="did not run"
  fi
  echo "== $name: ${executed:-0} executions, $verdict"
  if [ "$verdict" != ok ]; then
    status=1
    tail -40 "$log"
  fi
done
exit $status
