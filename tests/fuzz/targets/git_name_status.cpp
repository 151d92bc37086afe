// The name-status reader of git diff: its entries held against the driver's patterns, git's rename
// layout and the unquoting of tests/dvcsdriver/reference.py. The first byte's low bit hands the lines
// over cut at NUL only, so they may hold line breaks.
#include "fuzz_support.hpp"
#include "src/_dvcsdriver/name_status.hpp"

namespace py = pybind11;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static py::object reference = fuzz::reference("tests.dvcsdriver.reference").attr("name_status_entries");
    static py::object pair = fuzz::pair_maker();
    py::list lines = fuzz::text_lines(data + 1, size - 1, data[0] & 1);
    py::list entries;
    dvcs::NameStatusReader reader(pair);
    for (py::handle line : lines) reader.feed(line, entries);
    fuzz::same("name-status entries", entries, reference(lines));
    return 0;
}
