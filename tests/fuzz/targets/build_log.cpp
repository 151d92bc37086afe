// The build-log scanner against the plain Python reading with `re` (tests/buildlint/reference.py): the
// same warning texts, rule names, parts and pattern groups, the same success marker, and a log refused
// exactly when Python's strict UTF-8 decoding refuses it. The first byte picks the size of the pieces
// the scanner is fed (0: the whole log), so lines and CR LF pairs cut at piece ends are covered.
#include <cstring>
#include <optional>

#include "fuzz_support.hpp"
#include "tool/util/buildlint/python_match.hpp"
#include "tool/util/buildlint/warning_scan.hpp"

namespace py = fuzz::py;

namespace {

std::optional<buildlint::LogScan> scan_in_pieces(std::string_view log, size_t piece) {
    buildlint::LogScanner scanner;
    if (piece == 0) piece = log.size() + 1;
    for (size_t at = 0; at < log.size(); at += piece) {
        const size_t n = std::min(piece, log.size() - at);
        std::memcpy(scanner.reserve(n), log.data() + at, n);
        if (!scanner.commit(n)) return std::nullopt;
    }
    if (!scanner.finish()) return std::nullopt;
    return std::move(scanner.result());
}

py::object text_of(std::string_view s) { return py::str(s.data(), s.size()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static py::module_ ref = fuzz::reference("tests.buildlint.reference");
    static py::object lines_of = py::module_::import("io").attr("StringIO");
    const std::string_view log(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::optional<buildlint::LogScan> scan = scan_in_pieces(log, data[0]);

    py::object text;
    try {
        text = py::bytes(log.data(), log.size()).attr("decode")("utf-8");
    } catch (py::error_already_set&) {
    }
    if (bool(scan) != bool(text)) fuzz::differ("UTF-8 check", scan ? "read" : "refused", text ? "read" : "refused");
    if (!scan) return 0;

    // open(path).readlines(): universal newlines.
    const py::tuple expected = ref.attr("scan")(lines_of(text, py::arg("newline") = py::none()).attr("readlines")());
    py::list theirs;
    for (py::handle entry : py::list(expected[0])) {
        py::tuple e = entry.cast<py::tuple>();
        py::object m = e[3];
        theirs.append(py::make_tuple(e[0], e[1], e[2], m.is_none() ? m : m.attr("groups")()));
    }
    py::list ours;
    for (const buildlint::TaggedLine& t : scan->lines) {
        py::object rule = py::none(), match = py::none();
        if (t.has_rule) rule = text_of(t.view(t.rule));
        if (t.match == buildlint::MatchResult::Matched)
            match = py::make_tuple(text_of(t.view(t.warning.file)), text_of(t.view(t.warning.line)),
                                   text_of(t.view(t.warning.column)), text_of(t.view(t.warning.msg)));
        // Unsure: the module asks Python's own pattern, through the same call as here.
        else if (t.match == buildlint::MatchResult::Unsure)
            match = buildlint::python_match_warning(t.part());
        ours.append(py::make_tuple(text_of(t.text), rule, text_of(t.part()), match));
    }
    fuzz::same("warning lines", ours, theirs);
    fuzz::same("success marker", py::bool_(scan->succeeded), expected[1]);
    return 0;
}
