// The commit reader of git show: header fields and changed paths held against the grammar of
// tests/dvcsdriver/reference.py, a -TIME: value float() refuses included (the same ValueError). The
// first byte's low bit hands the lines over cut at NUL only, so they may hold line breaks.
#include <functional>

#include "fuzz_support.hpp"
#include "src/_dvcsdriver/commit_reader.hpp"

namespace py = pybind11;

namespace {

// (author, email, timestamp, message, [(path, state)]), or ("raised", text) for float()'s ValueError.
py::object read(const std::function<py::object()>& run) {
    try {
        return run();
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_ValueError)) throw;
        return py::make_tuple("raised", py::str(e.value()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static py::object reference = fuzz::reference("tests.dvcsdriver.reference").attr("commit_fields");
    static py::object pair = fuzz::pair_maker();
    py::list lines = fuzz::text_lines(data + 1, size - 1, data[0] & 1);
    py::object ours = read([&] {
        py::dict datadict;
        dvcs::CommitParser parser(datadict, pair);
        for (py::handle line : lines) parser.feed(line);
        py::object changed = datadict.attr("get")("changed_paths");
        return py::object(py::make_tuple(datadict.attr("get")("author"), datadict.attr("get")("email"),
                                         datadict.attr("get")("timestamp"), datadict.attr("get")("message"),
                                         changed.is_none() ? py::list() : changed));
    });
    py::object expected = read([&] { return reference(lines); });
    fuzz::same("commit fields", ours, expected);
    return 0;
}
