"""The report walk written plainly over plistlib, as the oracle for parse_plist."""
import os
import plistlib


def relative_path(source_dir, root, index):
    joined = os.path.join(root.get("workdir", ""), root["files"][index])
    return os.path.relpath(os.path.realpath(joined), source_dir)


def parse_plist(plist_path, source_dir, rules, genres):
    with open(plist_path, "rb") as f:
        root = plistlib.load(f)
    issues = []
    for diag in root["diagnostics"]:
        rule = genres.get(diag["type"], diag["type"])
        if rules and rule not in rules:
            continue
        events = []
        for step in diag["path"]:
            if "location" in step:
                pos = step["location"]
            elif "ranges" in step:
                pos = step["ranges"][0][0]
            else:
                continue
            events.append({"path": relative_path(source_dir, root, pos["file"]), "line": pos["line"],
                           "column": pos["col"], "msg": step["message"], "tag": str(len(events) + 1)})
        if not events:
            continue
        last = events[-1]
        issue = {"rule": rule, "path": last["path"], "line": last["line"], "column": last["column"],
                 "msg": last["msg"]}
        if len(events) > 1:
            issue["tag"] = last["tag"]
            issue["refs"] = [{k: e[k] for k in ("path", "line", "msg", "tag")} for e in events[:-1]]
        issues.append(issue)
    return issues
