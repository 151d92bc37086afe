"""Makes the host stand-ins (`src.*`) and the test support package importable."""
import pathlib
import sys

_ROOT = pathlib.Path(__file__).resolve().parents[2]
for _path in (_ROOT / "host", _ROOT / "tests"):
    if str(_path) not in sys.path:
        sys.path.insert(0, str(_path))
