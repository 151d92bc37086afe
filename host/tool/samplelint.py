"""Stand-in of one of the host's built-in tool modules."""
from util.calltrace import record

record("tool.samplelint imported")
