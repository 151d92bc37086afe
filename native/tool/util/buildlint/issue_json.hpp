// The issue list as Python's json.dump(issues, file, indent=1) writes it (ASCII only).
#pragma once

#include <string>
#include <string_view>

namespace buildlint {

// Appends issues one by one; text() gives the whole list.
class IssueJson {
public:
    explicit IssueJson(size_t expected_issues) { out_.reserve(expected_issues * 200); }
    // Strings in UTF-8 (a surrogate as its own three bytes); line and column as decimal text.
    void add(std::string_view rule, std::string_view path, std::string_view line, std::string_view column,
             std::string_view msg);
    std::string text() &&;

private:
    std::string out_;
    size_t count_ = 0;
};

}  // namespace buildlint
