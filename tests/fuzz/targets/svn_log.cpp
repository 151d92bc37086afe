// The svn log reader: its entries held against the grammar of tests/cvcsdriver/reference.py. The first
// byte picks the branch and, with bit 2, hands the lines over cut at NUL only.
#include "common/text.hpp"
#include "fuzz_support.hpp"
#include "src/_cvcsdriver/log_reader.hpp"

namespace py = pybind11;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const char* const branches[] = {"/trunk", "/", "/branches/b \xc3\xa4", "/trunk/"};
    static py::object reference = fuzz::reference("tests.cvcsdriver.reference").attr("log_entries");
    const std::string branch = branches[data[0] & 3];
    py::list lines = fuzz::text_lines(data + 1, size - 1, data[0] & 4);

    cvcs::LogReader reader(branch);
    std::string scratch;
    for (py::handle line : lines) reader.feed(common::utf8_view(line, scratch));
    py::list ours;
    for (const cvcs::LogEntry& e : reader.entries()) {
        py::list paths;
        for (const cvcs::LogPath& p : e.changed_paths) paths.append(py::make_tuple(common::from_utf8(p.path), p.state));
        ours.append(py::make_tuple(common::from_utf8(e.revision), common::from_utf8(e.author),
                                   common::from_utf8(e.datetime), common::from_utf8(e.message), paths));
    }
    fuzz::same("svn log entries", ours, reference(lines, common::from_utf8(branch)));
    return 0;
}
