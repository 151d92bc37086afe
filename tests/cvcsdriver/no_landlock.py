"""python3 no_landlock.py ACTION PROGRAM [ARGS...]: runs PROGRAM under a seccomp filter that meets the
three Landlock calls with ACTION, as a kernel without Landlock or a container's filter would:
an errno name (e.g. ENOSYS, EPERM) answers that error, KILL kills the process (as a service manager's
system-call filter without an error number does). ACTION:restrict_self meets landlock_restrict_self
alone. x86-64 only. landlock_abi() tells what the running kernel offers."""
import ctypes
import errno
import os
import sys

LANDLOCK_CALLS = (444, 446)      # landlock_create_ruleset .. landlock_restrict_self
AUDIT_ARCH_X86_64 = 0xC000003E
PR_SET_NO_NEW_PRIVS, PR_SET_SECCOMP, SECCOMP_MODE_FILTER = 38, 22, 2
RET_ALLOW, RET_ERRNO, RET_KILL_PROCESS = 0x7FFF0000, 0x00050000, 0x80000000
LD_ABS, JEQ, JGE, JGT, RET = 0x20, 0x15, 0x35, 0x25, 0x06


class SockFilter(ctypes.Structure):
    _fields_ = [("code", ctypes.c_uint16), ("jt", ctypes.c_uint8), ("jf", ctypes.c_uint8), ("k", ctypes.c_uint32)]


class SockFprog(ctypes.Structure):
    _fields_ = [("len", ctypes.c_ushort), ("filter", ctypes.POINTER(SockFilter))]


def landlock_abi():
    """The running kernel's Landlock ABI version, 0 where it offers none."""
    libc = ctypes.CDLL(None, use_errno=True)
    return max(libc.syscall(LANDLOCK_CALLS[0], None, 0, 1), 0)  # LANDLOCK_CREATE_RULESET_VERSION


def meet_landlock(action):
    """Installs the filter for ACTION (see above) on this process."""
    what, _, only = action.partition(":")
    ret = RET_KILL_PROCESS if what == "KILL" else RET_ERRNO | getattr(errno, what)
    if only == "restrict_self":
        calls = [SockFilter(JEQ, 0, 1, LANDLOCK_CALLS[1])]
    elif not only:
        calls = [SockFilter(JGE, 0, 2, LANDLOCK_CALLS[0]), SockFilter(JGT, 1, 0, LANDLOCK_CALLS[1])]
    else:
        raise ValueError("no such call: " + only)
    program = [
        SockFilter(LD_ABS, 0, 0, 4),                      # the architecture
        SockFilter(JEQ, 0, len(calls) + 2, AUDIT_ARCH_X86_64),
        SockFilter(LD_ABS, 0, 0, 0),                      # the call's number
        *calls,
        SockFilter(RET, 0, 0, ret),
        SockFilter(RET, 0, 0, RET_ALLOW),
    ]
    filters = (SockFilter * len(program))(*program)
    prog = SockFprog(len(program), filters)
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) or libc.prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER,
                                                                  ctypes.byref(prog), 0, 0):
        raise OSError(ctypes.get_errno(), "seccomp filter refused")


if __name__ == "__main__":
    meet_landlock(sys.argv[1])
    os.execvp(sys.argv[2], sys.argv[2:])
