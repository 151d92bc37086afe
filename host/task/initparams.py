"""Stand-in of the host's `task.initparams.InitParams`."""
from util.calltrace import record
from util.taskscene import TaskScene


class InitParams:
    @classmethod
    def prepare_params(cls, task_request):
        """A new map: the request's parameters, with the scene from the request ("task_scene" field)
        when the parameters name none."""
        record("InitParams.prepare_params", task_request)
        fields = task_request.fields
        params = dict(fields.get("task_params") or {})
        params.setdefault("task_scene", fields.get("task_scene", TaskScene.NORMAL))
        return params
