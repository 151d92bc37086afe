"""A stand-in `LogPrinter` that keeps what a module logs, for checks of the exact texts."""


def recording_log_printer():
    """A fresh class with `info`/`debug` on the class, as the host's is called, and `records`:
    the (level, text) pairs in call order."""

    class RecordingLogPrinter:
        records = []

        @classmethod
        def info(cls, text):
            cls.records.append(("info", text))

        @classmethod
        def debug(cls, text):
            cls.records.append(("debug", text))

    return RecordingLogPrinter


def install_log_printer(monkeypatch, module):
    """Puts a fresh recording LogPrinter in place of module.LogPrinter for the test; returns it."""
    printer = recording_log_printer()
    monkeypatch.setattr(module, "LogPrinter", printer)
    return printer
