#!/usr/bin/env bash
# scripts/pytest-path.sh <python> <dir>: prints a PYTHONPATH entry under which <python> runs Debian's
# pytest (a pure-Python package) and its plugins, made of links into Debian's dist-packages in <dir>;
# prints nothing for Debian's own interpreter, which has them already.
set -euo pipefail
python=$1 dir=$2
[ "$(realpath "$python")" = "$(realpath /usr/bin/python3)" ] && exit 0
debian=/usr/lib/python3/dist-packages
rm -rf "$dir" && mkdir -p "$dir"
# The packages, and the metadata that lists pytest's plugins (pytest-timeout, pytest-xdist) as entry points.
for name in pytest _pytest pluggy iniconfig packaging py.py attr attrs exceptiongroup tomli \
            pytest_timeout.py 'pytest_timeout-*.egg-info' xdist 'pytest_xdist-*.dist-info' execnet; do
  for path in $debian/$name; do
    [ -e "$path" ] && ln -s "$path" "$dir/"
  done
done
echo "$(realpath "$dir")"
