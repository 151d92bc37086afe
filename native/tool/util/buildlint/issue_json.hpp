// The issue list as Python's json.dump(issues, file, indent=1) writes it (ASCII only).
#pragma once

#include <string>
#include <vector>

namespace buildlint {

struct IssueRecord {
    std::string rule, path, line, column, msg;  // UTF-8 (surrogates as their own 3 bytes); line, column in decimal
};

std::string issues_json(const std::vector<IssueRecord>& issues);

}  // namespace buildlint
