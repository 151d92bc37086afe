"""Stand-in of the host's `util.pathfilter`: path exclusion by task parameters.

Patterns are shell wildcards over "/"-separated paths, read from the task parameters:
"path_include" (when given, a path must match one), "path_exclude" for code checking and
"metric_path_exclude" for code metrics.
"""
from fnmatch import fnmatchcase


class FilterPathUtil:
    def __init__(self, task_params, is_metric=False):
        params = task_params or {}
        self.include = list(params.get("path_include") or [])
        self.exclude = list(params.get("metric_path_exclude" if is_metric else "path_exclude") or [])

    def should_filter_path(self, path):
        """True when the path is left out."""
        path = path.replace("\\", "/")
        if self.include and not any(fnmatchcase(path, p) for p in self.include):
            return True
        return any(fnmatchcase(path, p) for p in self.exclude)
