#!/usr/bin/env bash
# Runs the tests of the modules that read outside bytes (plists, build logs, cloc reports, source texts
# for fingerprints, git's and svn's outputs, command texts, and the shared layer's quoting and scrub),
# and of the pool, whose reference counting is written by hand, against the sanitizer build staged in
# $BUILD/stage (`make sanitize` builds it). Servers are not needed. The interpreter is not instrumented,
# so the sanitizer runtime is preloaded into it; leaks are not checked (the interpreter keeps its objects
# to the end). Any report ends the run with a failure.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build/asan}
python=${PYTHON:-/usr/bin/python3}
stage=$(realpath "$build/stage")

# The runtime of the compiler that built the modules.
cxx=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/cmake/CMakeCache.txt")
runtime=$("$cxx" -print-file-name=libasan.so)
[ -f "$runtime" ] || { echo "no sanitizer runtime for $cxx" >&2; exit 1; }

tests=(
  tests/common tests/deferral_pool
  tests/plistscan tests/buildlint tests/linetally tests/digester
  tests/forkpoint/test_forkpoint_runcmd.py
  tests/dvcsdriver/test_reader_equivalence.py tests/dvcsdriver/test_diff_lines.py tests/dvcsdriver/test_blame.py
  tests/dvcsdriver/test_log.py tests/dvcsdriver/test_status.py tests/dvcsdriver/test_diff_summary.py
  tests/cvcsdriver/test_svn_log.py tests/cvcsdriver/test_svn_status.py tests/cvcsdriver/test_svn_blame.py
  tests/cvcsdriver/test_svn_diff.py tests/cvcsdriver/test_svn_externals.py
)

# PYTHONMALLOC=malloc: every Python object is its own heap block, so a reader that runs past one is caught.
# libstdc++ is preloaded too, so the runtime's interceptor finds the real __cxa_throw: without it the
# first C++ exception a module throws (and catches) aborts the interpreter.
libstdcxx=$("$cxx" -print-file-name=libstdc++.so.6)
export LD_PRELOAD="$runtime $libstdcxx" PYTHONMALLOC=malloc
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:print_summary=1
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1
# One test is left to `make test`: an interpreter that exits while daemon threads run its calls. glibc
# ends each such thread with a forced unwind (pthread_exit), which the pool's C++ frames let pass as they
# must; libstdc++ hands their catch of abi::__forced_unwind a null object by design, which UBSan reports,
# and ASan's runtime fails its own stack check (asan_thread.cpp, kCurrentStackFrameMagic) on that unwind
# before any report could be suppressed.
deselect=(--deselect tests/deferral_pool/test_pool.py::test_interpreter_exit_with_running_daemon_calls)
STAGE_DIR=$stage "$python" -m pytest "${tests[@]}" "${deselect[@]}" -q -p no:cacheprovider -n "$(nproc)" "$@"
