// The readers of svn propget svn:externals -R --xml and svn info --xml, both given every input and held
// against xml.sax building the same results (tests/cvcsdriver/reference.py): the same properties and
// entry, or the same error text and position. A base64 value that is not well-formed (svn never writes
// one) is not compared. A document with a DOCTYPE is refused; text that is no UTF-8 is refused too.
#include "common/text.hpp"
#include "common/utf8.hpp"
#include "fuzz_support.hpp"
#include "src/_cvcsdriver/externals_xml.hpp"

namespace py = pybind11;

namespace {

py::object parse_error, no_document;

// The reference's result, or ("error", the reader's text for the same failure).
template <typename F>
py::object expected_of(F&& call) {
    try {
        return call();
    } catch (py::error_already_set& e) {
        py::object v = e.value();
        if (e.matches(parse_error))
            return py::make_tuple("error", py::str("{}: line {}, column {}")
                                               .format(v.attr("getMessage")(), v.attr("getLineNumber")(),
                                                       v.attr("getColumnNumber")()));
        if (e.matches(no_document)) return py::make_tuple("error", py::str(v));
        throw;
    }
}

void refused(const char* what, bool ok, const std::string& error, const char* text) {
    if (ok || error.rfind(text, 0) != 0) fuzz::differ(what, ok ? "read" : error, text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static py::module_ reference = fuzz::reference("tests.cvcsdriver.reference");
    if (!parse_error) {
        parse_error = py::module_::import("xml.sax").attr("SAXParseException");
        no_document = reference.attr("NoDocument");
    }
    const std::string_view xml(reinterpret_cast<const char*>(data), size);

    std::vector<cvcs::ExternalsProperty> props;
    std::string props_error;
    const bool props_ok = cvcs::read_externals_xml(xml, props, props_error);
    cvcs::InfoEntry entry;
    std::string info_error;
    const bool info_ok = cvcs::read_info_xml(xml, entry, info_error);

    if (!common::utf8_valid(xml)) {
        refused("externals of a text that is no UTF-8", props_ok, props_error, "");
        refused("info of a text that is no UTF-8", info_ok, info_error, "");
        return 0;
    }
    const py::str text = fuzz::decoded(xml);
    if (reference.attr("declares_doctype")(text, false).cast<bool>()) {
        refused("externals with a DOCTYPE", props_ok, props_error, "DOCTYPE is not allowed");
        refused("info with a DOCTYPE", info_ok, info_error, "DOCTYPE is not allowed");
        return 0;
    }

    py::object expected = expected_of([&] { return reference.attr("externals_properties")(text); });
    py::object ours;
    if (props_ok) {
        py::list list;
        const bool listed = py::isinstance<py::list>(expected);
        for (size_t i = 0; i < props.size(); ++i) {
            py::object value = py::bytes(props[i].value);
            // An ill-formed base64 value (None in the reference) is not compared.
            if (listed && i < py::len(expected) && expected[py::int_(i)].cast<py::tuple>()[1].is_none())
                value = py::none();
            list.append(py::make_tuple(common::from_utf8(props[i].path), value));
        }
        ours = list;
    } else {
        ours = py::make_tuple("error", common::from_utf8(props_error));
    }
    fuzz::same("externals properties", ours, expected);

    expected = expected_of([&] { return reference.attr("info_entry")(text); });
    if (info_ok)
        ours = py::make_tuple(common::from_utf8(entry.path), common::from_utf8(entry.revision),
                              common::from_utf8(entry.url), common::from_utf8(entry.root));
    else
        ours = py::make_tuple("error", common::from_utf8(info_error));
    fuzz::same("info entry", ours, expected);
    return 0;
}
