// The report paths that an analysis log names: lines ending "--analyze <source> -o <report.plist>".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace plistscan {

// `text` is the whole log as UTF-8 with LF line ends. Returns the report paths in log order, duplicates
// kept: the last token of every line whose tokens (split at Python white space) number at least five,
// whose fourth-last token is "--analyze" and second-last "-o", and whose last ends in ".plist" in any case.
std::vector<std::string_view> analyze_log_reports(std::string_view text);

}  // namespace plistscan
