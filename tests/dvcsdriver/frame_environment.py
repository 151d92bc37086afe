"""What a run's environment may hold beyond the process's own when the run gives git none of its own:
only what the frame gives every run (git's default output forms, its English messages, the prompt
switch, the repository bound)."""
import os

_FRAME_NAMES = ("GIT_CONFIG_", "LC_MESSAGES", "GIT_TERMINAL_PROMPT", "GIT_CEILING_DIRECTORIES")
_FRAME_DROPS = ("LANGUAGE", "GIT_DIFF_OPTS", "GIT_PAGER_IN_USE")


def inherits_the_process_environment(kwargs):
    env = kwargs.get("env")
    if env is None:
        return True
    kept = all(env.get(k) == v for k, v in os.environ.items() if not k.startswith(_FRAME_NAMES + _FRAME_DROPS))
    added = [k for k in env if k not in os.environ and not k.startswith(_FRAME_NAMES)]
    return kept and not added
