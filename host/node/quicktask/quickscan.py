"""Stand-in of the host's `node.quicktask.quickscan`."""
from util.calltrace import record


class QuickScan:
    quick = False  # what is_quick_scan() answers

    @classmethod
    def is_quick_scan(cls):
        record("QuickScan.is_quick_scan")
        return cls.quick
