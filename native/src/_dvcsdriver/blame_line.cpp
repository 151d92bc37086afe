#include "blame_line.hpp"

namespace dvcs::blame_line {
namespace {

// Python's `re` classes on text: \w is alphanumeric or "_", \d a decimal digit, \s whitespace.
inline bool is_word(Py_UCS4 c) {
    if (c < 128) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    return Py_UNICODE_ISALNUM(c);
}
inline bool is_digit(Py_UCS4 c) {
    if (c < 128) return c >= '0' && c <= '9';
    return Py_UNICODE_ISDECIMAL(c);
}
inline bool is_space(Py_UCS4 c) { return Py_UNICODE_ISSPACE(c); }

template <typename Char>
struct Line {
    const Char* s;
    Py_ssize_t n;

    Py_ssize_t skip_digits(Py_ssize_t i) const {
        while (i < n && is_digit(s[i])) ++i;
        return i;
    }
    Py_ssize_t skip_spaces(Py_ssize_t i) const {
        while (i < n && is_space(s[i])) ++i;
        return i;
    }

    // ` [\+|-]\d{4}\s+\d+\)\s.*$` from i, right after the time digits. Every repeat here is followed by
    // a character its class excludes, so the greedy run is the only candidate.
    bool zone_and_line_number(Py_ssize_t i) const {
        if (i + 6 > n || s[i] != ' ') return false;
        const Py_UCS4 sign = s[i + 1];
        if (sign != '+' && sign != '|' && sign != '-') return false;
        for (Py_ssize_t k = i + 2; k < i + 6; ++k)
            if (!is_digit(s[k])) return false;
        const Py_ssize_t ws_end = skip_spaces(i + 6);
        if (ws_end == i + 6) return false;
        const Py_ssize_t num_end = skip_digits(ws_end);
        if (num_end == ws_end) return false;
        return num_end + 1 < n && s[num_end] == ')' && is_space(s[num_end + 1]);
    }

    // `(.*?) (\d+) ...` from a: the shortest name after which the rest matches.
    bool author_column(Py_ssize_t a, Match& m) const {
        for (Py_ssize_t e = a; e < n; ++e) {
            if (s[e] != ' ') continue;
            const Py_ssize_t time_end = skip_digits(e + 1);
            if (time_end == e + 1 || !zone_and_line_number(time_end)) continue;
            m.name = {a, e};
            m.time = {e + 1, time_end};
            return true;
        }
        return false;
    }

    // `<(.*?)>\s+(\d+) ...` from a.
    bool email_column(Py_ssize_t a, Match& m) const {
        if (a >= n || s[a] != '<') return false;
        for (Py_ssize_t e = a + 1; e < n; ++e) {
            if (s[e] != '>') continue;
            const Py_ssize_t time_begin = skip_spaces(e + 1);
            if (time_begin == e + 1) continue;
            const Py_ssize_t time_end = skip_digits(time_begin);
            if (time_end == time_begin || !zone_and_line_number(time_end)) continue;
            m.name = {a + 1, e};
            m.time = {time_begin, time_end};
            return true;
        }
        return false;
    }

    Result match(Column column, Match& m) const {
        for (Py_ssize_t i = 0; i < n; ++i)
            if (s[i] == '\n') return Result::unsupported;
        Py_ssize_t i = (n > 0 && s[0] == '^') ? 1 : 0;
        const Py_ssize_t id_begin = i;
        while (i < n && is_word(s[i])) ++i;
        if (i == id_begin || i >= n || s[i] != ' ') return Result::unmatched;
        m.revision = {id_begin, i};
        // `.*?\s?\(`: every "(" after the blank, leftmost first (the optional blank before it changes
        // no group); the first one whose column matches decides.
        for (Py_ssize_t j = i + 1; j < n; ++j) {
            if (s[j] != '(') continue;
            if (column == Column::author ? author_column(j + 1, m) : email_column(j + 1, m)) return Result::matched;
        }
        return Result::unmatched;
    }
};

template <typename Char>
Result match_as(PyObject* line, Column column, Match& m) {
    return Line<Char>{static_cast<const Char*>(PyUnicode_DATA(line)), PyUnicode_GET_LENGTH(line)}.match(column, m);
}

}  // namespace

Result match(PyObject* line, Column column, Match& m) {
    switch (PyUnicode_KIND(line)) {
        case PyUnicode_1BYTE_KIND: return match_as<Py_UCS1>(line, column, m);
        case PyUnicode_2BYTE_KIND: return match_as<Py_UCS2>(line, column, m);
        default: return match_as<Py_UCS4>(line, column, m);
    }
}

}  // namespace dvcs::blame_line
