// The one-line readers of svn's outputs, each held against its reference in
// tests/cvcsdriver/reference.py on every line: status (with and without a working path), blame heads,
// info, list (files and entries) and checkout/update progress. The first byte picks the reader (low
// three bits) and, with bit 3, hands the lines over cut at NUL only.
#include <algorithm>

#include "common/text.hpp"
#include "fuzz_support.hpp"
#include "src/_cvcsdriver/blame_line.hpp"
#include "src/_cvcsdriver/info_line.hpp"
#include "src/_cvcsdriver/list_line.hpp"
#include "src/_cvcsdriver/progress_line.hpp"
#include "src/_cvcsdriver/status_line.hpp"

namespace py = pybind11;
using common::from_utf8;

namespace {

py::object status(std::string_view line, std::string_view working_path) {
    cvcs::StatusEntry e;
    if (!cvcs::read_status_line(line, working_path, e)) return py::none();
    return py::make_tuple(from_utf8(e.path), e.state);
}

py::object blame(std::string_view line) {
    cvcs::BlameHead h;
    if (!cvcs::read_blame_head(line, h)) return py::none();
    return py::make_tuple(from_utf8(h.head), from_utf8(h.revision), from_utf8(h.author), from_utf8(h.datetime));
}

// The key as the driver's info handler makes it: Python lower-cases a key that is not ASCII.
py::object info(std::string_view line) {
    auto parsed = cvcs::read_info_line(line);
    if (!parsed) return py::none();
    py::object key = from_utf8(parsed->key);
    if (!parsed->key_ascii) key = key.attr("lower")();
    return py::make_tuple(key, from_utf8(parsed->value));
}

py::object list_file(std::string_view line) {
    std::string_view file;
    return cvcs::read_file_line(line, file) ? py::object(from_utf8(file)) : py::none();
}

py::object list_entry(std::string_view line) {
    cvcs::ListEntry e;
    if (!cvcs::read_list_entry(line, e)) return py::none();
    return py::make_tuple(from_utf8(e.name), e.type);
}

// Null when the reader leaves the line to Python's re.
py::object progress(std::string_view line) {
    cvcs::ProgressLine p;
    switch (cvcs::read_progress_line(line, p)) {
        case cvcs::Progress::Entry: return py::make_tuple(from_utf8(p.state), from_utf8(p.path));
        case cvcs::Progress::None: return py::none();
        default: return py::object();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static py::module_ ref = fuzz::reference("tests.cvcsdriver.reference");
    static const std::string working = "/w/c \xc3\xa4";
    const int reader = data[0] & 7;
    std::string scratch;
    for (py::handle line : fuzz::text_lines(data + 1, size - 1, data[0] & 8)) {
        const std::string_view text = common::utf8_view(line, scratch);
        switch (reader) {
            case 0: fuzz::same("status", status(text, ""), ref.attr("status_entry")(line, "")); break;
            case 1: fuzz::same("status below a working path", status(text, working), ref.attr("status_entry")(line, from_utf8(working))); break;
            case 2: case 3: fuzz::same("blame head", blame(text), ref.attr("blame_head")(line)); break;
            case 4: fuzz::same("info", info(text), ref.attr("info_item")(line)); break;
            case 5: fuzz::same("list file", list_file(text), ref.attr("list_file")(line)); break;
            case 6: fuzz::same("list entry", list_entry(text), ref.attr("list_entry")(line)); break;
            default: {
                py::object ours = progress(text);
                if (!ours) {
                    // Left to re: only where a non-ASCII character follows the leading ASCII word.
                    if (std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
                        fuzz::differ("progress line left to re", fuzz::repr(line), "an ASCII line");
                    break;
                }
                fuzz::same("progress", ours, ref.attr("progress_entry")(line));
            }
        }
    }
    return 0;
}
