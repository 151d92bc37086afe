// The issue list as Python's json.dump(issues, file, indent=1) writes it (ASCII only), handed out in
// pieces so that a long list never stands whole in memory.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace buildlint {

// A text as the host stores a str: `length` code units of `width` bytes (1, 2 or 4).
struct Units {
    int width = 1;
    const void* data = nullptr;
    size_t length = 0;
};

class IssueJson {
public:
    // `flush` gets each piece of the text in order; the pieces joined are the whole text.
    explicit IssueJson(std::function<void(std::string_view)> flush) : flush_(std::move(flush)) {}
    // Line and column as decimal text.
    void add(Units rule, Units path, std::string_view line, std::string_view column, Units msg);
    // Closes the list and hands out the rest.
    void finish();

private:
    static constexpr size_t kPiece = size_t{1} << 20;
    std::function<void(std::string_view)> flush_;
    std::string out_;
    size_t count_ = 0;
};

}  // namespace buildlint
