"""Stand-in of the host's `util.envset`."""


class EnvSet:
    """The host's environment set-up; nothing of it is called by the modules here."""
