"""A straightforward Python version of the fingerprint rules with hashlib: the yardstick the
digester's benchmark measures against. Not part of any deliverable."""
import hashlib
import os


def get_hash(items, key=None):
    if key:
        items.append(key)
    joined = "-".join(items)
    try:
        data = joined.encode("UTF-8")
    except UnicodeEncodeError:
        data = repr(joined)[1:-1].encode("UTF-8")
    return hashlib.sha1(data).hexdigest()


def normal_hash(params, key=None):
    result = params["result"]
    if result:
        for record in result:
            path = record["path"]
            record["file_hash"] = get_hash([path], key)
            issues = record.get("issues")
            if not issues:
                continue
            for issue in issues:
                g_items = [issue["checker"], issue["rule"], issue["msg"], path, str(params.get("repo_id", ""))]
                items = [issue["checker"], issue["rule"], issue["msg"], path, str(params.get("project_id", ""))]
                if params.get("issue_revision_merge_flag"):
                    g_items.append(issue["revision"])
                    items.append(issue["revision"])
                issue["g_issue_hash"] = get_hash(g_items, key)
                issue["issue_hash"] = get_hash(items, key)
    return params


def read_and_decode(params):
    """What the detail pass cannot avoid: every file with issues read and decoded once."""
    for record in params["result"]:
        if record.get("change_type") == "del" or not record.get("issues"):
            continue
        with open(os.path.join(params["source_dir"], record["path"]), "rb") as fh:
            data = fh.read()
        try:
            data.decode("UTF-8")
        except UnicodeDecodeError:
            data.decode("gbk", "surrogateescape")


def add_issue_detail_hash(params, key=None):
    source_dir = params.get("source_dir")
    for record in params["result"]:
        if record.get("change_type") == "del":
            continue
        full_path = os.path.join(source_dir, record["path"])
        counts = {}
        issues = record.get("issues")
        if not issues:
            continue
        with open(full_path, "rb") as fh:
            data = fh.read()
        try:
            text = data.decode("UTF-8")
        except UnicodeDecodeError:
            text = data.decode("gbk", "surrogateescape")
        lines = text.splitlines()
        for issue in issues:
            line = lines[issue["line"] - 1] if lines else ""
            line_hash = get_hash(line.split(), key)
            counts[line_hash] = counts.get(line_hash, 0) + 1
            issue["issuedetail_hash"] = get_hash(
                [issue["checker"], issue["rule"], issue["msg"], record["path"], str(params.get("project_id", "")),
                 "%s_%d" % (line_hash, counts[line_hash])], key)
