// The unversioned-entry reader of svn status --xml, held against xml.sax building the same entries
// (tests/cvcsdriver/reference.py): the same paths, or the same error text and position. Both are fed
// the input in the same pieces, cut at its line ends, as the driver feeds svn's lines (expat's error
// for a bad byte may depend on where a piece ends). A document with a DOCTYPE is refused where expat
// meets it; text that is no UTF-8 is refused too.
#include "common/text.hpp"
#include "common/utf8.hpp"
#include "fuzz_support.hpp"
#include "src/_cvcsdriver/status_xml.hpp"

namespace py = pybind11;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static py::module_ reference = fuzz::reference("tests.cvcsdriver.reference");
    static py::object parse_error = py::module_::import("xml.sax").attr("SAXParseException");
    static py::object no_document = reference.attr("NoDocument");
    const std::string_view xml(reinterpret_cast<const char*>(data), size);

    // The pieces as the driver feeds them: each line, and "\n" between two lines.
    std::vector<std::string_view> pieces;
    for (std::string_view line : fuzz::lines_of(data, size)) {
        if (!pieces.empty()) pieces.push_back("\n");
        pieces.push_back(line);
    }
    if (size && xml.back() == '\n') pieces.push_back("\n");  // lines_of drops the last, empty line
    cvcs::UnversionedReader reader;
    for (std::string_view piece : pieces) reader.feed(piece);
    std::vector<std::string> paths;
    std::string error;
    const bool ok = reader.finish(paths, error);
    py::object ours;
    if (ok) {
        py::list entries;
        for (const auto& p : paths) entries.append(common::from_utf8(p));
        ours = entries;
    } else {
        ours = py::make_tuple("error", common::from_utf8(error));
    }

    if (!common::utf8_valid(xml)) {
        if (ok) fuzz::differ("unversioned paths of a text that is no UTF-8", fuzz::repr(ours), "refused");
        return 0;
    }
    py::list texts;
    for (std::string_view piece : pieces) texts.append(fuzz::decoded(piece));
    if (reference.attr("declares_doctype")(texts, false).cast<bool>()) {
        if (ok || error.rfind("DOCTYPE is not allowed", 0) != 0)
            fuzz::differ("unversioned paths with a DOCTYPE", fuzz::repr(ours), "DOCTYPE is not allowed");
        return 0;
    }
    py::object expected;
    try {
        expected = reference.attr("unversioned_paths")(texts);
    } catch (py::error_already_set& e) {
        py::object v = e.value();
        if (e.matches(parse_error)) {
            expected = py::make_tuple("error", py::str("{}: line {}, column {}")
                                                   .format(v.attr("getMessage")(), v.attr("getLineNumber")(),
                                                           v.attr("getColumnNumber")()));
        } else if (e.matches(no_document)) {
            expected = py::make_tuple("error", py::str(v));
        } else {
            throw;
        }
    }
    fuzz::same("unversioned paths", ours, expected);
    return 0;
}
