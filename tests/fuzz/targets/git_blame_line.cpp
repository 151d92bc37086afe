// The blame line matcher: the groups of both blame patterns, held against Python's re on every line
// (tests/dvcsdriver/reference.py). The first byte picks the column (bit 0: email) and, with bit 1, hands
// the lines over cut at NUL only; a line holding a line feed must be left to re.
#include "fuzz_support.hpp"
#include "src/_dvcsdriver/blame_line.hpp"

namespace py = pybind11;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    using namespace dvcs::blame_line;
    static py::object reference = fuzz::reference("tests.dvcsdriver.reference").attr("blame_spans");
    const bool email = data[0] & 1;
    for (py::handle line : fuzz::text_lines(data + 1, size - 1, data[0] & 2)) {
        Match m;
        const Result result = match(line.ptr(), email ? Column::email : Column::author, m);
        if (result == Result::unsupported) {
            if (!line.attr("__contains__")("\n").cast<bool>()) fuzz::differ("blame line left to re", fuzz::repr(line), "a line feed in it");
            continue;
        }
        py::object ours = py::none();
        if (result == Result::matched) {
            auto span = [](Span s) { return py::make_tuple(s.begin, s.end); };
            ours = py::make_tuple(span(m.revision), span(m.name), span(m.time));
        }
        fuzz::same(email ? "blame email spans" : "blame author spans", ours, reference(line, email ? "email" : "author"));
    }
    return 0;
}
