// The detail pass: each issue's fingerprint over the words of its source line and its place among
// the issues of the file whose lines read the same.
//
// Each file is read, decoded and split once per file record, with the GIL released; only the lines
// the issues name are split into words.
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "../../../common/fd.hpp"
#include "../../../common/mapping.hpp"
#include "../../../common/os_error.hpp"
#include "../../../common/pyops.hpp"
#include "../../../common/text.hpp"
#include "digester.hpp"
#include "source_lines.hpp"

namespace digest {
namespace {

struct Sha1BytesHash {
    size_t operator()(const Sha1Bytes& d) const {
        size_t h;
        static_assert(sizeof(h) <= sizeof(Sha1Bytes));
        __builtin_memcpy(&h, d.data(), sizeof(h));
        return h;
    }
};

// The decoded text of one source file and its lines.
struct SourceFile {
    std::string bytes;  // UTF-8; lone surrogates in their three-byte form after the GBK fallback
    std::vector<LineSpan> lines;

    std::string_view line(size_t i) const { return std::string_view(bytes).substr(lines[i].begin, lines[i].end - lines[i].begin); }
};

// What read_all answers for a path that names no regular file (a device, a FIFO, a socket).
constexpr int kNotRegular = -1;

// Reads the whole file; 0, kNotRegular, or the errno of the failing call. Only a regular file is read:
// a repository can put a link to a device (whose read never ends) or a FIFO (whose read waits for a
// writer) where a source file stands. Opening without blocking returns at once for a FIFO and changes
// nothing for a regular file; what was opened is checked before a byte is read.
int read_all(const char* path, std::string& out) {
    const common::Fd fd{::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    struct stat st;
    if (!fd.ok() || ::fstat(fd.get(), &st) != 0) return errno;
    // A directory fails as open() fails for one.
    if (!S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? EISDIR : kNotRegular;
    out.resize(static_cast<size_t>(st.st_size) + 1);  // one spare byte tells a file that grew since fstat
    size_t got = 0;
    for (;;) {
        if (got == out.size()) out.resize(out.size() * 2 + 4096);
        const ssize_t r = ::read(fd.get(), &out[got], out.size() - got);
        if (r < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (r == 0) break;
        got += static_cast<size_t>(r);
    }
    out.resize(got);
    return 0;
}

// open(path, "rb").read(), decoded by the codec's rule (strict UTF-8, else GBK with
// "surrogateescape"), split into lines.
void load(py::handle full_path, SourceFile& file) {
    const std::string fs_path = common::fs_encode(full_path);
    const char* c_path = fs_path.c_str();

    int err = 0;
    bool utf8 = false;
    {
        py::gil_scoped_release unlocked;
        err = read_all(c_path, file.bytes);
        if (!err) utf8 = scan_lines(file.bytes, true, file.lines);
    }
    if (err == kNotRegular) common::raise_os_error(EINVAL, "not a regular file", full_path);
    if (err) common::raise_os_error(err, full_path);
    if (utf8) return;

    PyObject* text = PyUnicode_Decode(file.bytes.data(), static_cast<Py_ssize_t>(file.bytes.size()), "gbk", "surrogateescape");
    if (!text) throw py::error_already_set();
    py::object decoded = py::reinterpret_steal<py::object>(text);
    PyObject* again = PyUnicode_AsEncodedString(decoded.ptr(), "utf-8", "surrogatepass");
    if (!again) throw py::error_already_set();
    py::object reencoded = py::reinterpret_steal<py::object>(again);
    file.bytes.assign(PyBytes_AS_STRING(again), static_cast<size_t>(PyBytes_GET_SIZE(again)));
    py::gil_scoped_release unlocked;
    scan_lines(file.bytes, false, file.lines);
}

// lines[index] by the host list's rule; index is issue["line"] - 1.
size_t line_index(py::handle index, size_t count) {
    if (!PyIndex_Check(index.ptr()))
        context().raise_builtin(PyExc_TypeError, std::string("list indices must be integers or slices, not ") +
                                                     Py_TYPE(index.ptr())->tp_name);
    Py_ssize_t i = PyNumber_AsSsize_t(index.ptr(), PyExc_IndexError);
    if (i == -1 && PyErr_Occurred()) throw py::error_already_set();
    if (i < 0) i += static_cast<Py_ssize_t>(count);
    if (i < 0 || static_cast<size_t>(i) >= count) context().raise_builtin(PyExc_IndexError, "list index out of range");
    return static_cast<size_t>(i);
}

}  // namespace

void add_issue_detail_hash(py::handle params, ItemDigest& digest) {
    const Keys& k = keys();
    py::object source_dir = common::get_or(params, k.source_dir, Py_None);
    py::object join = context().module().attr("os").attr("path").attr("join");
    const py::int_ one(1);

    IdText project_text(k.project_id);
    SourceFile source;
    std::unordered_map<Sha1Bytes, long, Sha1BytesHash> seen;  // line hash -> issues so far
    std::vector<std::string_view> words;
    std::vector<Item> word_items;
    std::string tag;

    py::object result = common::get_item(params, k.result);
    for (py::handle file : result) {
        if (common::py_eq(common::get_or(file, k.change_type, Py_None), k.del)) continue;
        py::object path = common::get_item(file, k.path);
        py::object full_path = join(source_dir, path);
        seen.clear();
        py::object issues = common::get_or(file, k.issues, Py_None);
        if (!common::truthy(issues)) continue;

        load(full_path, source);
        for (py::handle issue : issues) {
            words.clear();
            if (source.lines.empty()) {
                digest::warn(common::py_format("file(%s) is empty", py::make_tuple(full_path)));
            } else {
                PyObject* index = PyNumber_Subtract(common::get_item(issue, k.line).ptr(), one.ptr());
                if (!index) throw py::error_already_set();
                split_words(source.line(line_index(py::reinterpret_steal<py::object>(index), source.lines.size())), words);
            }
            word_items.assign(words.begin(), words.end());
            const Sha1Bytes line_hash = digest.raw(word_items.data(), word_items.size());
            const long count = ++seen[line_hash];

            tag.assign(40, '\0');
            to_hex(line_hash, &tag[0]);
            tag += '_';
            tag += std::to_string(count);

            py::object checker = common::get_item(issue, k.checker);
            py::object rule = common::get_item(issue, k.rule);
            py::object msg = common::get_item(issue, k.msg);
            py::object project = project_text.get(params);
            const Item items[] = {checker, rule, msg, path, project, std::string_view(tag)};
            common::set_item(issue, k.issuedetail_hash, digest.hex(items));
        }
    }
}

}  // namespace digest
