"""Stand-in of the host's `util.logutil`: a log printer called on the class."""
import logging

_logger = logging.getLogger("LogPrinter")


class LogPrinter:
    """Writes preformatted texts to the "LogPrinter" logger."""

    @classmethod
    def info(cls, text):
        _logger.info(text)

    @classmethod
    def debug(cls, text):
        _logger.debug(text)

    @classmethod
    def warning(cls, text):
        _logger.warning(text)

    @classmethod
    def error(cls, text):
        _logger.error(text)
