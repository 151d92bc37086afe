// The ls-tree reader (tree_entry_sink): the records of git ls-tree lines, held against the driver's
// pattern and the unquoting of tests/dvcsdriver/reference.py. The first byte's low bit hands the lines
// over cut at NUL only, so they may hold line breaks.
#include "fuzz_support.hpp"
#include "src/_dvcsdriver/tree_entries.hpp"

namespace py = pybind11;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static py::object reference = fuzz::reference("tests.dvcsdriver.reference").attr("ls_tree_records");
    py::list lines = fuzz::text_lines(data + 1, size - 1, data[0] & 1);
    py::list records;
    py::object sink = dvcs::tree_entry_sink(records);
    for (py::handle line : lines) sink(line);
    fuzz::same("ls-tree records", records, reference(lines));
    return 0;
}
