// A strict reader for the JSON that cloc writes, after its backslashes are folded away.
//
// It takes only a subset of what Python's json accepts: strings without escapes or control
// characters, integers of up to 18 digits where a count is read, no NaN/Infinity. Anything outside
// that subset (including every malformed text) throws Unsupported, and the caller reads the report
// with Python's json instead, which then gives the exact value or the exact error. Pure C++.
#pragma once

#include <cstdint>
#include <string_view>

namespace linetally {

struct Unsupported {};

class JsonCursor {
public:
    explicit JsonCursor(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    void ws() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }
    // After white space: consumes c when it comes next.
    bool eat(char c) {
        ws();
        if (p_ < end_ && *p_ == c) {
            ++p_;
            return true;
        }
        return false;
    }
    void expect(char c) {
        if (!eat(c)) throw Unsupported{};
    }
    // The text between the quotes of the next string (no escapes in the subset).
    std::string_view string();
    // The next value when it is a plain integer that fits; throws otherwise.
    int64_t integer();
    // Reads the next value when it is a string or a plain integer and tells which; skips (validating)
    // any other value and returns Other.
    enum Kind { Int, Str, Other };
    Kind value(int64_t& i, std::string_view& s);
    // Checks and passes over the next value of any kind.
    void skip_value();
    // Only white space left.
    void finish() {
        ws();
        if (p_ != end_) throw Unsupported{};
    }

    // Walks the members of the object that comes next: on_member(key) must consume the value.
    template <typename F>
    void members(F&& on_member) {
        expect('{');
        if (eat('}')) return;
        do {
            ws();
            std::string_view key = string();
            expect(':');
            on_member(key);
        } while (eat(','));
        expect('}');
    }

private:
    void skip_number();
    void literal(std::string_view word);

    const char* p_;
    const char* end_;
    int depth_ = 0;
};

}  // namespace linetally
