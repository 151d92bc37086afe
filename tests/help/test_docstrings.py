"""help() of every public name of the ten modules: a summary in English, the constructors' parameters."""
import importlib
import inspect
import pydoc
import re

import pytest

MODULES = [
    "src._dvcsdriver", "src._cvcsdriver", "tool.util.linetally", "util.digestkit.digester",
    "task.basic.datahandler.defectmark", "tool.util.plistscan", "tool.util.buildlint", "util.forkpoint",
    "task.jobpilot", "deferral_pool",
]
# Public names that are factories: the class each returns is documented as well.
FACTORIES = {"util.forkpoint": ["RunCmd", "MergeUtil"], "tool.util.plistscan": ["PlistParser"]}
ENGLISH = re.compile(r"[A-Za-z]{3,} [a-z]{2,} [a-z]{2,}")


def summary(obj):
    """The docstring without the signature line pybind11 puts first."""
    doc = inspect.getdoc(obj) or ""
    name = getattr(obj, "__name__", "")
    first, _, rest = doc.partition("\n")
    if name and first.startswith(name + "(") and ") ->" in first:
        doc = rest
    return doc.strip()


def public_members(modname):
    """(qualified name, object) of every public class, function, method and property the module defines."""
    module = importlib.import_module(modname)
    found, classes = [], []
    for name, value in vars(module).items():
        if name.startswith("_") or getattr(value, "__module__", None) != modname:
            continue
        found.append((name, value))
        if isinstance(value, type):
            classes.append(value)
    for name in FACTORIES.get(modname, []):
        cls = type(getattr(module, name)())
        if cls not in classes:
            found.append((name + " object", cls))
            classes.append(cls)
    for cls in classes:
        for name, value in vars(cls).items():
            if name.startswith("_") and name != "__init__":
                continue
            if isinstance(value, staticmethod):
                value = value.__func__
            if callable(value) or isinstance(value, property):
                found.append(("%s.%s" % (cls.__name__, name), value))
    return found


@pytest.mark.parametrize("modname", MODULES)
def test_every_public_name_has_an_english_summary(modname):
    members = public_members(modname)
    assert len(members) >= 2
    missing = [name for name, value in members if not ENGLISH.search(summary(value))]
    assert missing == []


def test_a_signature_alone_is_no_summary():
    # pybind11 writes the signature as the first docstring line of a method that has no text of its own.
    def run():
        pass
    run.__doc__ = "run(self: object, limit: object = 1) -> None\n"
    assert summary(run) == ""
    run.__doc__ += "\nStarts the run.\n"
    assert summary(run) == "Starts the run."


@pytest.mark.parametrize("modname, name, args", [
    ("util.forkpoint", "RunCmd", ()), ("util.forkpoint", "MergeUtil", ()),
    ("tool.util.linetally", "LineTallyHandler", ("task",)),
])
def test_help_of_a_factory_function_names_each_method_of_what_it_returns(modname, name, args):
    # help() of a function shows no methods of its result: the factory's own text lists them.
    factory = getattr(importlib.import_module(modname), name)
    cls = type(factory(*args))
    text = pydoc.render_doc(factory, renderer=pydoc.plaintext)
    methods = [(n, v) for n, v in vars(cls).items() if not n.startswith("_") and callable(v)]
    assert methods
    for method, value in methods:
        assert "\n        %s(" % method in text, method
        assert summary(value).splitlines()[0] in text, method


@pytest.mark.parametrize("modname, clsname, keywords", [
    ("src._dvcsdriver", "DvcsDriver",
     ["ssh_file", "port", "print_enable", "stdout_filepath", "stderr_filepath"]),
    ("src._cvcsdriver", "CvcsDriver",
     ["ssh_file", "port", "print_enable", "stdout_filepath", "stderr_filepath", "trust_server_cert",
      "ssh_strict_host_key_checking"]),
])
def test_driver_constructors_show_their_keyword_options_with_the_defaults_they_apply(modname, clsname, keywords):
    from src._scmbase import ScmParmes
    cls = getattr(importlib.import_module(modname), clsname)
    params = inspect.signature(cls.__init__).parameters
    assert list(params) == ["self", "parmes"] + keywords + ["kwargs"]
    assert all(params[k].kind is inspect.Parameter.KEYWORD_ONLY for k in keywords)
    text = pydoc.render_doc(cls.__init__, renderer=pydoc.plaintext)
    assert "*args" not in text and "stdout_filepath=" in text

    # The defaults shown are the ones a driver built without keywords holds.
    driver = cls(ScmParmes(url="", dst=None, username=None, password=None))
    held = {"ssh_file": driver._ssh_file, "port": driver._port, "print_enable": driver.print_enable,
            "stdout_filepath": driver.stdout_filepath, "stderr_filepath": driver.stderr_filepath}
    for name in keywords[5:]:
        held[name] = getattr(driver, name)
    assert {k: params[k].default for k in keywords} == held
    prefix = clsname.lower()
    assert held["stdout_filepath"] == prefix + "_stdout.log" and held["stderr_filepath"] == prefix + "_stderr.log"


@pytest.mark.parametrize("modname, clsname", [("src._dvcsdriver", "DvcsDriver"), ("src._cvcsdriver", "CvcsDriver")])
def test_driver_class_text_says_what_interval_logs_and_relative_paths_are(modname, clsname):
    text = " ".join(inspect.getdoc(getattr(importlib.import_module(modname), clsname)).split())
    for said in ("interval:", "seconds without a new output line", "timeout error", "180",
                 "%s_stdout.log" % clsname.lower(), "current directory", "as None", "relative path argument"):
        assert said in text, said


def test_the_system_doc_texts_stay_first():
    from tool.util.plistscan import PlistParser
    from util import forkpoint
    for obj, own in [(PlistParser, "解析plist"), (PlistParser.collect_plist_paths, "从分析日志中提取plist结果文件"),
                     (PlistParser.parse_plist, "解析单个clang检查结果plist\n:return: issues"),
                     (type(forkpoint.RunCmd()), "调用SubProcController执行命令"),
                     (type(forkpoint.MergeUtil()), "合流工具类")]:
        assert obj.__doc__.startswith(own + "\n\n"), obj
    assert inspect.signature(PlistParser.parse_plist).parameters.keys() == {"self", "plist_path", "source_dir", "rules"}
