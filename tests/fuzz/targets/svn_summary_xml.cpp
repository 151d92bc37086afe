// The summary XML reader of svn diff --summarize --xml, held against xml.etree (the reference of
// tests/cvcsdriver/reference.py): the same entries, or the same ParseError text, code and position.
// A document with a DOCTYPE is refused where expat meets it; text that is no UTF-8 is refused too
// (xml.etree cannot even take it from a str).
#include "common/text.hpp"
#include "common/utf8.hpp"
#include "fuzz_support.hpp"
#include "src/_cvcsdriver/summary_xml.hpp"

#include <expat.h>

namespace py = pybind11;

// expat salts each parser's hash tables with fresh random bytes; the order of its name comparisons, which
// the fuzzer records to steer mutations, then changes from run to run. The reader's parsers are made
// here with a fixed salt instead (linked with --wrap=XML_ParserCreateNS), so fixed runs repeat.
extern "C" XML_Parser __real_XML_ParserCreateNS(const XML_Char* encoding, XML_Char separator);
extern "C" XML_Parser __wrap_XML_ParserCreateNS(const XML_Char* encoding, XML_Char separator) {
    XML_Parser parser = __real_XML_ParserCreateNS(encoding, separator);
    if (parser) XML_SetHashSalt(parser, 1);
    return parser;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static py::module_ reference = fuzz::reference("tests.cvcsdriver.reference");
    static py::object parse_error = py::module_::import("xml.etree.ElementTree").attr("ParseError");
    const std::string_view xml(reinterpret_cast<const char*>(data), size);

    std::vector<cvcs::SummaryPath> paths;
    cvcs::SummaryError error;
    const bool ok = cvcs::read_summary_xml(xml, paths, error);
    py::object ours;
    if (ok) {
        py::list entries;
        for (const auto& p : paths) entries.append(py::make_tuple(common::from_utf8(p.path), p.state));
        ours = entries;
    } else {
        ours = py::make_tuple("ParseError", common::from_utf8(error.message), error.code,
                              py::make_tuple(error.line, error.column));
    }

    const py::str text = fuzz::decoded(xml);
    if (!common::utf8_valid(xml)) {
        if (ok) fuzz::differ("summary of a text that is no UTF-8", fuzz::repr(ours), "refused");
        return 0;
    }
    if (reference.attr("declares_doctype")(text).cast<bool>()) {
        if (ok || error.message.rfind("DOCTYPE is not allowed", 0) != 0)
            fuzz::differ("summary with a DOCTYPE", fuzz::repr(ours), "DOCTYPE is not allowed");
        return 0;
    }
    py::object expected;
    try {
        expected = reference.attr("summary_paths")(text);
    } catch (py::error_already_set& e) {
        if (!e.matches(parse_error)) throw;
        py::object v = e.value();
        expected = py::make_tuple("ParseError", py::str(v), v.attr("code"), v.attr("position"));
    }
    fuzz::same("summary paths", ours, expected);
    return 0;
}
