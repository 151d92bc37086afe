"""What a run's environment may hold beyond the process's own when the run gives git none of its own:
only what the frame gives every run (git's default output forms and the settings the driver's steps
assume, its English messages, trace output off, literal pathspecs, the prompt switch, the repository
bound)."""
import os

_FRAME_NAMES = ("GIT_CONFIG_", "LC_MESSAGES", "GIT_TERMINAL_PROMPT", "GIT_CEILING_DIRECTORIES", "GIT_TRACE2",
                "GIT_LITERAL_PATHSPECS")
_FRAME_DROPS = ("LANGUAGE", "GIT_DIFF_OPTS", "GIT_PAGER_IN_USE", "GIT_TRACE", "GIT_CURL_VERBOSE",
                "GIT_TRANSFER_TRACE", "GIT_GLOB_PATHSPECS", "GIT_NOGLOB_PATHSPECS", "GIT_ICASE_PATHSPECS")


def inherits_the_process_environment(kwargs):
    env = kwargs.get("env")
    if env is None:
        return True
    kept = all(env.get(k) == v for k, v in os.environ.items() if not k.startswith(_FRAME_NAMES + _FRAME_DROPS))
    added = [k for k in env if k not in os.environ and not k.startswith(_FRAME_NAMES)]
    return kept and not added
