#!/usr/bin/env bash
# scripts/find-python.sh <version>: prints the path of a CPython <version> (e.g. 3.13) with its C headers,
# found on PATH or under pyenv's versions; prints nothing when there is none.
set -uo pipefail
version=$1
candidates=()
command -v "python$version" >/dev/null 2>&1 && candidates+=("$(command -v "python$version")")
for path in "${PYENV_ROOT:-$HOME/.pyenv}"/versions/"$version"*/bin/"python$version" /usr/bin/"python$version"; do
  [ -x "$path" ] && candidates+=("$path")
done
for python in "${candidates[@]}"; do
  # A pyenv shim answers for an interpreter only when pyenv selects one; the real path is what it runs.
  real=$("$python" -c 'import sys; print(sys.executable)' 2>/dev/null) || continue
  "$real" - "$version" <<'PY' 2>/dev/null && { echo "$real"; exit 0; }
import os, sys, sysconfig
ok = sys.implementation.name == "cpython" and "%d.%d" % sys.version_info[:2] == sys.argv[1]
sys.exit(0 if ok and os.path.exists(os.path.join(sysconfig.get_paths()["include"], "Python.h")) else 1)
PY
done
exit 0
