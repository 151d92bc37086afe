"""Stand-in of the host's `node.toolloader.loadtool`: tool configuration and loading, recorded."""
from util.calltrace import record


class ConfigUtil:
    new_tool_lib = False  # what use_new_tool_lib_config() answers

    @classmethod
    def generate_task_list(cls, task_params):
        record("ConfigUtil.generate_task_list", task_params)
        return [{"tool_name": task_params.get("tool_name"), "step": "analyze"}]

    @classmethod
    def use_new_tool_lib_config(cls, task_params):
        record("ConfigUtil.use_new_tool_lib_config", task_params)
        return cls.new_tool_lib


class ToolConfigLoader:
    def __init__(self):
        record("ToolConfigLoader")

    def load_tool_config(self):
        record("ToolConfigLoader.load_tool_config")


class ToolLoader:
    def __init__(self, tool_names, task_list, custom_tools, include_common):
        record("ToolLoader", tool_names=tool_names, task_list=task_list, custom_tools=custom_tools,
               include_common=include_common)

    def git_load_tools(self, print_enable=True):
        record("ToolLoader.git_load_tools", print_enable=print_enable)

    def set_tool_env(self):
        record("ToolLoader.set_tool_env")
