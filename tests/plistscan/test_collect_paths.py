"""collect_plist_paths: the exact shape of a clang --analyze command line."""
import pytest


@pytest.mark.parametrize("line, found", [
    ("clang --analyze a.c -o out/A.PLIST", ["out/A.PLIST"]),
    ("  cc -I. --analyze  src/a.c\t-o r.plist  ", ["r.plist"]),
    ("--analyze a.c -o r.plist", []),                        # four tokens
    ("clang -O2 --analyze a.c -O r.plist", []),              # -O is not -o
    ("clang --Analyze a.c -o r.plist", []),
    ("clang --analyze a.c -o r.plist.txt", []),
    ('clang --analyze a.c -o "r.plist"', []),                # the quote is the last character
    ("clang --analyze a.c b.c -o r.plist", []),              # two tokens between
    ("clang --analyze a.c -o r.PList", ["r.PList"]),
    ("clang\u3000--analyze\u00a0a.c -o r.plist", ["r.plist"]),  # Python's white space
    ("", []),
])
def test_one_line(plistscan, tmp_path, line, found):
    log = tmp_path / "analyze.log"
    log.write_text(line + "\n", encoding="utf-8")
    assert plistscan.PlistParser().collect_plist_paths(str(log)) == found


def test_log_order_duplicates_and_line_ends(plistscan, tmp_path):
    log = tmp_path / "analyze.log"
    log.write_bytes(b"clang --analyze a.c -o a.plist\r\nnoise\rclang --analyze b.c -o b.plist\n"
                    b"clang --analyze a.c -o a.plist")
    assert plistscan.PlistParser().collect_plist_paths(log) == ["a.plist", "b.plist", "a.plist"]


def test_real_analyze_log(plistscan, clang_reports):
    paths = plistscan.PlistParser().collect_plist_paths(str(clang_reports.log))
    assert paths == [str(clang_reports.reports[s]) for s in ("clean", "math", "memory", "null")]


def test_missing_and_undecodable_logs(plistscan, tmp_path):
    with pytest.raises(FileNotFoundError):
        plistscan.PlistParser().collect_plist_paths(str(tmp_path / "none.log"))
    bad = tmp_path / "bad.log"
    bad.write_bytes(b"clang --analyze a.c -o \xff.plist\n")
    with pytest.raises(UnicodeDecodeError):
        plistscan.PlistParser().collect_plist_paths(str(bad))
