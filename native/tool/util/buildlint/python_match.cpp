/*
 * Decodes the part to str and hands it to re.match. It returns the match's groups() tuple, or None
 * as is.
 */
#include "python_match.hpp"

#include "../../../common/text.hpp"

namespace buildlint {

py::object python_match_warning(std::string_view part) {
    static const char kWarningPattern[] = "^(.+?):(\\d+):(\\d+):\\s+warning:\\s(.+?)$";
    py::object found = py::module_::import("re").attr("match")(kWarningPattern, common::from_utf8(part));
    return found.is_none() ? found : found.attr("groups")();
}

}  // namespace buildlint
