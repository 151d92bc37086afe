"""Module surface: GENRES, the factory and its doc texts, the host import."""
import os
import subprocess
import sys

EXPECTED_GENRES = [
    ("Allocator sizeof operand mismatch", "MallocSizeof"),
    ("Argument with 'nonnull' attribute passed null", "NullAttrNonNull"),
    ("Arguments passed to variadic method aren't all Objective-C pointer types", "VariadicMethodType"),
    ("Array subscript is undefined", "ArraySubscript"),
    ("Assigned value is garbage or undefined", "UndefAssignedValue"),
    ("Bad deallocator", "BadDeallocator"),
    ("Bad release", "BadRelease"),
    ("Bad return type when passing NSError**", "NSError"),
    ("Bad use of CFNumberCreate", "CFNumber"),
    ("Branch condition evaluates to a garbage value", "UndefBranch"),
    ("Called C++ object pointer is null", "NullPointerCpp"),
    ("Called function pointer is null (null dereference)", "NullPointerFunc"),
    ("Dangerous variable-length array (VLA) declaration", "VLASize"),
    ("Dead assignment", "DeadAssignment"),
    ("Dead increment", "DeadIncrement"),
    ("Dead initialization", "DeadInit"),
    ("Dereference of null pointer", "NullPointer"),
    ("Dereference of undefined pointer value", "UndefPointerValue"),
    ("Division by zero", "DivideZero"),
    ("Double delete", "DoubleDelete"),
    ("Double free", "DoubleFree"),
    ("Extra ivar release", "Dealloc"),
    ("Extra ivar release (use-after-release)", "Dealloc"),
    ("Extra ivar release (Hybrid MM, non-GC)", "Dealloc"),
    ("Garbage return value", "ReturnUndef"),
    ("Generics", "ObjCGenerics"),
    ("Improper use of 'dispatch_once'", "DispatchOnce"),
    ("Incompatible instance method return type", "IncompatibleMethodTypes"),
    ("Leak", "Leak"),
    ("Leak of returned object", "LeakOfReturn"),
    ("Memory leak", "MemoryLeak"),
    ("Method should return an owned object", "ReturnNotOwned"),
    ("Missing -dealloc", "Dealloc"),
    ("Missing -dealloc (Hybrid MM, non-GC)", "Dealloc"),
    ('Missing "self = [(super or self) init...]"', "SelfInit"),
    ("Missing call to superclass", "MissingSuperCall"),
    ("Missing ivar release (leak)", "Dealloc"),
    ("Missing ivar release (Hybrid MM, non-GC)", "Dealloc"),
    ("nil argument", "NilArg"),
    ("Nil value used as mutex for @synchronized() (no synchronization will occur)", "NilMutex"),
    ("NSError** null dereference", "NullPointerNSError"),
    ("Nullability", "Nullability"),
    ("null passed to CF memory management function", "CFRetainRelease"),
    ("Object autoreleased too many times", "OverAutorelease"),
    ("Out-of-bound array access", "ArrayOutOfBound"),
    ("Potential insecure implementation-specific behavior in call 'vfork'", "InsecureVfork"),
    ("Potential insecure memory buffer bounds restriction in call 'strcat'", "InsecureStr"),
    ("Potential insecure memory buffer bounds restriction in call 'strcpy'", "InsecureStr"),
    ("Property access on an uninitialized object pointer", "UninitObjPointer"),
    ("Receiver in message expression is an uninitialized value", "UninitReceiver"),
    ("Receiver in message expression is 'nil'", "NilReceiver"),
    ("Result of operation is garbage or undefined", "UndefinedBinaryOperationResult"),
    ("Return of address to stack-allocated memory", "StackAddressEscape"),
    ("Undefined allocation of 0 bytes (CERT MEM04-C; CWE-131)", "ZeroByteAllocation"),
    ("Uninitialized argument value", "UninitArg"),
    ("uninitialized variable captured by block", "UninitCapturedBlockVariable"),
    ("Unix API", "UnixAPI"),
    ("Unused instance variable", "UnusedIVars"),
    ("Use-after-free", "UseAfterFree"),
    ("Use-after-release", "UseAfterRelease"),
    ("-dealloc sent to non-exclusively owned object", "DeallocNotOwned"),
    ("[super dealloc] should not be called more than once", "DoubleSuperDealloc"),
    ("'rand' is a poor random number generator", "NotSecureRand"),
    ("'random' is not a secure random number generator", "NotSecureRand"),
]


def test_genres_table_in_order(plistscan):
    assert type(plistscan.GENRES) is dict
    assert list(plistscan.GENRES.items()) == EXPECTED_GENRES
    assert len(plistscan.GENRES) == 64
    assert list(plistscan.GENRES.values()).count("Dealloc") == 7


def test_module_surface_and_docs(plistscan):
    import os
    import plistlib
    assert plistscan.__doc__ == "\nClang 工具类\n"
    assert plistscan.os is os and plistscan.load is plistlib.load
    from util.logutil import LogPrinter
    assert plistscan.LogPrinter is LogPrinter

    cls = plistscan.PlistParser
    # The system's doc texts come first; the English after them is tests/help's concern.
    assert cls.__doc__.split("\n\n")[0] == "解析plist"
    a, b = cls(), cls()
    assert a is not b and isinstance(a, cls) and vars(a) == {}
    assert cls.collect_plist_paths.__doc__.split("\n\n")[0] == "从分析日志中提取plist结果文件"
    assert cls.parse_plist.__doc__.split("\n\n")[0] == "解析单个clang检查结果plist\n:return: issues"
    private = cls._PlistParser__get_relative_file_path
    assert private.__name__ == "__get_relative_file_path"
    assert private.__doc__.splitlines() == [
        "获取issue的相对路径",
        ":param plist_dict: 读取出来的plist内容,dict格式",
        ":param source_dir: 源码目录",
        ":param file_index: 文件路径编号(clang结果的plist中,path集中存在一个files列表中,issue的filepath以files的下标表示)",
        ":return: 返回issue的文件相对路径",
    ]


def test_import_fails_without_host_logutil():
    import tool
    stage = os.path.dirname(os.path.dirname(tool.__file__))
    code = ("import sys; sys.modules['util.logutil'] = None\n"
            "try:\n    import tool.util.plistscan\nexcept ImportError:\n    print('refused')\n")
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                         env=dict(os.environ, PYTHONPATH=stage), check=True)
    assert out.stdout.strip() == "refused"


CALLS = [((), {}), ((1,), {}), ((1, 2, 3, 4), {}), ((1, 2, 3), {"x": 1}), ((1, 2, 3), {"rules": 1}),
         ((), {"rules": 1, "plist_path": 2}), ((1,), {"analyze_log": 2}), ((1,), {"file_index": 2}),
         ((), {"source_dir": 1, "plist_dict": 2}), ((1, 2), {"source_dir": 3})]


def type_error_text(fn, args, kwargs):
    try:
        fn(*args, **kwargs)
    except TypeError as e:
        return str(e)
    return None


class PlistParser:
    """The methods' signatures as plain Python, for the texts of its TypeErrors."""

    def parse_plist(self, plist_path, source_dir, rules):
        return None  # bound: not a TypeError case

    def collect_plist_paths(self, analyze_log):
        return None  # bound: not a TypeError case

    def __get_relative_file_path(self, source_dir, plist_dict, file_index):
        return None  # bound: not a TypeError case


def test_wrong_arguments_fail_as_python_methods_do(plistscan):
    for name in ("parse_plist", "collect_plist_paths", "_PlistParser__get_relative_file_path"):
        for args, kwargs in CALLS:
            expected = type_error_text(getattr(PlistParser(), name), args, kwargs)
            if expected is not None:
                assert type_error_text(getattr(plistscan.PlistParser(), name), args, kwargs) == expected
