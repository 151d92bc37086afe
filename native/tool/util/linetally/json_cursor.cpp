/*
 * Implements the scanning steps of JsonCursor. Each step moves p_ forward through the text and
 * throws Unsupported for anything outside the subset, so a caller never receives a partial value.
 * value() reads a string or a count, skip_number() checks the JSON number grammar, and
 * skip_value() passes over nested objects and arrays by calling itself, using members() from the
 * header. depth_ counts the objects and arrays that are open at the moment.
 */
#include "json_cursor.hpp"

namespace linetally {

namespace {
// Nesting beyond this is no cloc report; Python's json takes it up to its recursion limit.
constexpr int kMaxDepth = 64;
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

// Returns the text between the quotes and leaves p_ just past the closing quote; a backslash, a
// control character or a missing closing quote throws.
std::string_view JsonCursor::string() {
    ws();
    if (p_ >= end_ || *p_ != '"') throw Unsupported{};
    const char* start = ++p_;
    while (p_ < end_) {
        const auto c = static_cast<unsigned char>(*p_);
        if (c == '"') return std::string_view(start, static_cast<size_t>(p_++ - start));
        if (c == '\\' || c < 0x20) throw Unsupported{};
        ++p_;
    }
    throw Unsupported{};
}

int64_t JsonCursor::integer() {
    int64_t i;
    std::string_view s;
    if (value(i, s) != Int) throw Unsupported{};
    return i;
}

JsonCursor::Kind JsonCursor::value(int64_t& i, std::string_view& s) {
    ws();
    if (p_ >= end_) throw Unsupported{};
    if (*p_ == '"') {
        s = string();
        return Str;
    }
    if (*p_ == '-' || is_digit(*p_)) {
        const char* start = p_;
        bool negative = *p_ == '-';
        const char* digits = negative ? p_ + 1 : p_;
        const char* q = digits;
        while (q < end_ && is_digit(*q)) ++q;
        const size_t n = static_cast<size_t>(q - digits);
        // At most 18 digits keeps v below 10^18, so v * 10 + digit cannot overflow int64. A
        // leading zero ("01"), a fraction or an exponent falls to skip_number, so "2.0" and any
        // 19-digit count come back as Other.
        const bool plain = n > 0 && n <= 18 && !(n > 1 && *digits == '0') &&
                           !(q < end_ && (*q == '.' || *q == 'e' || *q == 'E'));
        if (!plain) {
            p_ = start;
            skip_number();
            return Other;
        }
        int64_t v = 0;
        for (const char* d = digits; d < q; ++d) v = v * 10 + (*d - '0');
        i = negative ? -v : v;
        p_ = q;
        return Int;
    }
    // Objects, arrays and literals are checked here; an unknown first character reaches
    // skip_number and throws.
    skip_value();
    return Other;
}

void JsonCursor::skip_number() {
    if (p_ < end_ && *p_ == '-') ++p_;
    // Follows the JSON grammar: one "0" or a run of digits, then an optional fraction and an
    // optional signed exponent, each needing at least one digit.
    if (p_ >= end_ || !is_digit(*p_)) throw Unsupported{};  // also -Infinity
    if (*p_ == '0') {
        ++p_;
    } else {
        while (p_ < end_ && is_digit(*p_)) ++p_;
    }
    if (p_ < end_ && *p_ == '.') {
        ++p_;
        if (p_ >= end_ || !is_digit(*p_)) throw Unsupported{};
        while (p_ < end_ && is_digit(*p_)) ++p_;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
        ++p_;
        if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
        if (p_ >= end_ || !is_digit(*p_)) throw Unsupported{};
        while (p_ < end_ && is_digit(*p_)) ++p_;
    }
}

void JsonCursor::literal(std::string_view word) {
    if (static_cast<size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word)
        throw Unsupported{};
    p_ += word.size();
}

void JsonCursor::skip_value() {
    ws();
    if (p_ >= end_) throw Unsupported{};
    switch (*p_) {
    case '"':
        string();
        return;
    case '{':
        // When a nested value throws, depth_ is not restored, but the cursor is then abandoned.
        if (++depth_ > kMaxDepth) throw Unsupported{};
        members([this](std::string_view) { skip_value(); });
        --depth_;
        return;
    case '[':
        if (++depth_ > kMaxDepth) throw Unsupported{};
        ++p_;
        if (!eat(']')) {
            do skip_value();
            while (eat(','));
            expect(']');
        }
        --depth_;
        return;
    case 't':
        literal("true");
        return;
    case 'f':
        literal("false");
        return;
    case 'n':
        literal("null");
        return;
    default:
        skip_number();
    }
}

}  // namespace linetally
