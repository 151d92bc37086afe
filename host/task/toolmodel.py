"""Stand-in of the host's `task.toolmodel.IToolModel`."""


class IToolModel:
    version = "2.0"  # the tool model version this worker speaks
