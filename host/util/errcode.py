"""Stand-in of the host's `util.errcode`: error codes and statuses the modules pass on."""

OK = 0
E_NODE_TASK_SCM_FAILED = 2001
E_NODE_FILE_SERVER = 2002
