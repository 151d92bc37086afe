// The commit reader of git show: header fields and changed paths held against the grammar of
// tests/dvcsdriver/reference.py, a -TIME: value float() refuses included (the same ValueError). The
// first byte's low bit hands the lines over cut at NUL only, so they may hold line breaks.
#include "fuzz_support.hpp"
#include "src/_dvcsdriver/commit_reader.hpp"

namespace py = pybind11;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static py::object reference = fuzz::reference("tests.dvcsdriver.reference").attr("commit_fields");
    static py::object pair = fuzz::pair_maker();
    py::list lines = fuzz::text_lines(data + 1, size - 1, data[0] & 1);
    // ("ok", (author, email, timestamp, message, [(path, state)])) or ("ValueError", text).
    py::object ours = fuzz::outcome([&] {
        py::dict datadict;
        dvcs::CommitParser parser(datadict, pair);
        for (py::handle line : lines) parser.feed(line);
        py::object changed = datadict.attr("get")("changed_paths");
        return py::object(py::make_tuple(datadict.attr("get")("author"), datadict.attr("get")("email"),
                                         datadict.attr("get")("timestamp"), datadict.attr("get")("message"),
                                         changed.is_none() ? py::list() : changed));
    });
    py::object expected = fuzz::outcome([&] { return reference(lines); });
    fuzz::same("commit fields", ours, expected);
    return 0;
}
