// cloc's report readers against Python's json (tests/fuzz/targets/cloc_report.py): where a reader
// answers, json reads the same text to the same records; text json refuses no reader may answer. The
// text is what the line counter hands them: strict UTF-8 with its backslashes folded, both of which are
// checked against Python too.
#include <algorithm>

#include "fuzz_support.hpp"
#include "tool/util/linetally/cloc_report.hpp"
#include "tool/util/linetally/report_text.hpp"

namespace {

namespace py = fuzz::py;

py::str text_of(std::string_view s) { return py::str(s.data(), s.size()); }

template <typename Read, typename Records>
void compare(const char* what, const std::string& text, Read read, Records records) {
    static py::module_ ref = fuzz::reference("tests.fuzz.targets.cloc_report");
    py::object ours;
    try {
        ours = py::make_tuple("ok", records(read(text)));
    } catch (const linetally::Unsupported&) {
        return;  // left to json
    }
    fuzz::same(what, ours, fuzz::outcome([&] { return ref.attr(what)(text_of(text)); }));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace linetally;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    fuzz::ensure_python();
    const py::bytes raw(bytes.data(), bytes.size());
    bool decodes = true;
    try {
        raw.attr("decode")("utf-8");
    } catch (py::error_already_set&) {
        decodes = false;
    }
    if (is_strict_utf8(bytes) != decodes) fuzz::differ("UTF-8 check", is_strict_utf8(bytes) ? "valid" : "invalid", "");
    if (!decodes) return 0;
    const std::string text = fold_backslashes(std::string(bytes));
    const py::object folded = text_of(bytes).attr("replace")("\\\\", "/").attr("replace")("\\", "/");
    fuzz::same("backslash folding", text_of(text), folded);

    compare("by_file", text, read_by_file, [](const std::vector<FileCounts>& v) {
        py::list out;
        for (const auto& f : v) out.append(py::make_tuple(text_of(f.key), f.code, f.comment, f.blank, text_of(f.language)));
        return out;
    });
    compare("by_language", text, read_by_language, [](const std::vector<LanguageCounts>& v) {
        py::list out;
        for (const auto& l : v) out.append(py::make_tuple(text_of(l.key), l.files, l.blank, l.comment, l.code));
        return out;
    });
    compare("diff", text, read_diff, [](const DiffReport& r) {
        auto section = [](const auto& entries, bool sort) {
            std::vector<std::pair<std::string_view, DiffCounts>> v(entries.begin(), entries.end());
            if (sort) std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            py::list out;
            for (const auto& [key, c] : v) out.append(py::make_tuple(text_of(key), c.code, c.blank, c.comment));
            return out;
        };
        return py::make_tuple(section(r.added, false), section(r.modified, true), section(r.removed, true));
    });
    return 0;
}
