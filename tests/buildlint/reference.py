"""The build-log reading written plainly in Python with `re`, as the oracle for analyze_log_file.

Returns (issues, log records, success) and writes nothing. The terminal's colour and erase sequences
and its operating system commands (gcc's links around option names) are taken out of each line (as
read, with its line end) before anything else looks at it: a command runs to BEL or ESC "\\", and one
left open ends before another ESC or the line end."""
import os
import re

WARNING = re.compile(r"^(.+?):(\d+):(\d+):\s+warning:\s(.+?)$")
RULE = re.compile(r"\[-W(\S+)\]")
TERMINAL = re.compile(r"\x1b\[[0-9;:]*[mK]|\x1b\][^\x07\x1b\r\n]*(?:\x07|\x1b\\)?")


def collect(lines, no, line):
    if "[-W" not in line or "]" not in line:
        return None
    text = line
    for back in range(4):
        if "warning:" in text and text.count(":") >= 4:
            return text
        if back == 3 or no - back - 1 < 0:
            return None
        text = lines[no - back - 1] + text
    return None


def rel_path(source_dir, path):
    real = os.path.realpath(path)
    return os.path.relpath(real, source_dir) if real.startswith(source_dir) else None


def scan(lines):
    """([(text, rule or None, part, WARNING match or None)] for each line with a warning text, success)."""
    found, success = [], False
    lines = [TERMINAL.sub("", line) if "\x1b" in line else line for line in lines]
    for no, line in enumerate(lines):
        if "**" in line and "BUILD" in line and "SUCCEEDED" in line:
            success = True
        text = collect(lines, no, line)
        if text is None:
            continue
        m = RULE.search(line)
        rule = m.group(1) if m else None
        part = text.split("[-W" + rule + "]")[0] if rule else ""
        found.append((text, rule, part, WARNING.match(part) if part else None))
    return found, success


def analyze(source_dir, rules, log_path):
    source_dir = str(source_dir)
    with open(log_path) as f:
        found, success = scan(f.readlines())
    records, issues = [], []
    for text, rule, part, w in found:
        records.append(("info", ">> message_text: " + text))
        if rule is None:
            continue
        if rules and rule not in rules:
            records.append(("debug", "filter rule(%s) not in rule_list." % rule))
            continue
        if not w:
            continue
        path = rel_path(source_dir, w.group(1))
        if path is None:
            continue
        issues.append({"rule": rule, "path": path, "line": int(w.group(2)), "column": int(w.group(3)),
                       "msg": w.group(4)})
    records.append(("info", "issues len: %s" % len(issues)))
    return issues, records, success
