"""Stand-in of the host's `task.basic.datahandler.handlerbase`: the base of data handlers."""
import abc


class HandlerBase(metaclass=abc.ABCMeta):
    """A step that the task applies to a tool's results. The task picks handlers by their type name
    and sets `handle_type` on the handler it builds."""

    def __init__(self, handle_type=None):
        self.handle_type = handle_type

    @abc.abstractmethod
    def run(self, params):
        """Returns the handled params."""

    @staticmethod
    @abc.abstractmethod
    def get_tool_handle_type_name():
        """The type name the task selects this handler by."""
