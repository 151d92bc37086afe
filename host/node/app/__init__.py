"""Stand-in of the host's `node.app` package: the worker's settings."""
from . import settings  # noqa: F401
