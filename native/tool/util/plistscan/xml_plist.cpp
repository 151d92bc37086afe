// XML property lists: a strict XML 1.0 tokenizer driving the same element handlers as plistlib's
// expat-based reader (data reset at every start tag, values placed by the key and container stack).
// Anything outside the plain subset that clang and plistlib write (encodings other than UTF-8, an
// internal DTD subset, entities beyond the predefined ones, numbers outside 64 bits) is left to plistlib.
#include "../../../common/utf8.hpp"
#include "plist_document.hpp"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

namespace plist {
namespace {

bool is_xml_char(int32_t cp) {
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
           (cp >= 0x10000 && cp <= 0x10FFFF);
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':'; }
bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// ASCII classes, whatever the process locale says of other bytes.
bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Python's int(text) / int(text, 16) on the forms it is sure of.
int64_t parse_integer(const std::string& raw) {
    const char* s = raw.c_str();
    if (raw.size() > 2 && raw[0] == '0' && (raw[1] == 'x' || raw[1] == 'X')) {
        for (size_t i = 2; i < raw.size(); ++i)
            if (!is_hex_digit(raw[i])) throw Defer{};
        errno = 0;
        const unsigned long long v = std::strtoull(s + 2, nullptr, 16);
        if (errno || v > static_cast<unsigned long long>(INT64_MAX)) throw Defer{};
        return static_cast<int64_t>(v);
    }
    size_t i = (!raw.empty() && (raw[0] == '-' || raw[0] == '+')) ? 1 : 0;
    if (i == raw.size()) throw Defer{};
    for (size_t k = i; k < raw.size(); ++k)
        if (raw[k] < '0' || raw[k] > '9') throw Defer{};
    errno = 0;
    const long long v = std::strtoll(s, nullptr, 10);
    if (errno) throw Defer{};
    return v;
}

// Python's float(text) on plain decimal forms.
double parse_real(const std::string& raw) {
    size_t i = 0, n = raw.size();
    if (i < n && (raw[i] == '-' || raw[i] == '+')) ++i;
    size_t digits = 0;
    while (i < n && raw[i] >= '0' && raw[i] <= '9') ++i, ++digits;
    if (i < n && raw[i] == '.') {
        ++i;
        while (i < n && raw[i] >= '0' && raw[i] <= '9') ++i, ++digits;
    }
    if (!digits) throw Defer{};
    if (i < n && (raw[i] == 'e' || raw[i] == 'E')) {
        ++i;
        if (i < n && (raw[i] == '-' || raw[i] == '+')) ++i;
        size_t exp = 0;
        while (i < n && raw[i] >= '0' && raw[i] <= '9') ++i, ++exp;
        if (!exp) throw Defer{};
    }
    if (i != n) throw Defer{};
    // from_chars, unlike strtod, ignores the process locale (a host may set one with a decimal comma).
    const char* first = raw.data();
    if (*first == '+') ++first;
    double v = 0;
    const auto [end, error] = std::from_chars(first, raw.data() + n, v);
    if (error != std::errc() || end != raw.data() + n) throw Defer{};  // overflow, underflow: plistlib's
    return v;
}

// Whether binascii.a2b_base64 (not strict) takes `text`: bytes outside the alphabet are skipped, a
// complete padding ends the data, and the data characters must not end one past a whole quad or
// without their padding. The value is decoded only if the document keeps it, but plistlib decodes
// every <data> and fails on a bad one, so a bad one is left to plistlib.
bool base64_decodes(std::string_view text) {
    int quad = 0, pads = 0;
    for (const char c : text) {
        if (c == '=') {
            if (quad >= 2 && quad + ++pads >= 4) return true;
            continue;
        }
        if (!is_ascii_alnum(c) && c != '+' && c != '/') continue;
        pads = 0;
        quad = (quad + 1) & 3;
    }
    return quad == 0;
}

// Whether datetime(*parts) takes the fields: it needs year, month and day, and refuses any field out
// of its range. plistlib converts every <date> at its end tag, also one whose value the document then
// drops, so a date it would refuse is left to it wherever it stands.
bool makes_datetime(const std::vector<int64_t>& parts) {
    if (parts.size() < 3) return false;
    const int64_t year = parts[0], month = parts[1], day = parts[2];
    if (year < 1 || year > 9999 || month < 1 || month > 12) return false;
    static constexpr int64_t month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    const int64_t days = month_days[month - 1] + (month == 2 && leap ? 1 : 0);
    if (day < 1 || day > days) return false;
    static constexpr int64_t limits[] = {24, 60, 60};  // hour, minute, second
    for (size_t k = 3; k < parts.size(); ++k)
        if (parts[k] >= limits[k - 3]) return false;
    return true;
}

// plistlib's date pattern, matched at the start: YYYY(-MM(-DD(THH(:MM(:SS)?)?)?)?)?Z.
std::vector<int64_t> parse_date(const std::string& s) {
    std::vector<int64_t> parts;
    size_t i = 0;
    auto digits = [&](size_t at, size_t count) {
        if (at + count > s.size()) return false;
        for (size_t k = 0; k < count; ++k)
            if (s[at + k] < '0' || s[at + k] > '9') return false;
        return true;
    };
    auto number = [&](size_t at, size_t count) { return static_cast<int64_t>(std::stoll(s.substr(at, count))); };
    if (!digits(0, 4)) throw Defer{};
    parts.push_back(number(0, 4));
    i = 4;
    const char seps[] = {'-', '-', 'T', ':', ':'};
    for (char sep : seps) {
        // Each optional group needs its separator, two digits and, eventually, the closing "Z".
        if (i + 3 <= s.size() && s[i] == sep && digits(i + 1, 2)) {
            // Only take the group when the rest can still end in "Z" (the groups nest).
            parts.push_back(number(i + 1, 2));
            i += 3;
        } else {
            break;
        }
    }
    // Backtracking in the pattern drops trailing groups until a "Z" follows.
    while (true) {
        if (i < s.size() && s[i] == 'Z') break;
        if (parts.size() == 1) throw Defer{};
        parts.pop_back();
        i -= 3;
    }
    if (!makes_datetime(parts)) throw Defer{};
    return parts;
}

class Reader {
public:
    explicit Reader(std::string_view data) : s_(data) {}

    Document run() {
        if (s_.substr(0, 3) == "\xEF\xBB\xBF") p_ = 3;
        check_characters();
        doc_.nodes.reserve(s_.size() / 48);  // about one value per 48 bytes in clang's reports
        if (starts("<?xml") && p_ + 5 < s_.size() && is_space(s_[p_ + 5])) xml_declaration();
        prolog();
        element();
        misc();
        if (p_ != s_.size()) throw Defer{};
        return std::move(doc_);
    }

private:
    // Every character must be valid UTF-8 and allowed in XML 1.0 (expat refuses the rest).
    void check_characters() const {
        const auto* p = reinterpret_cast<const unsigned char*>(s_.data());
        const size_t n = s_.size();
        for (size_t i = p_; i < n;) {
            const unsigned c = p[i];
            if (c >= 0x20 && c < 0x80) { ++i; continue; }
            if (c < 0x80) {
                if (c != '\t' && c != '\n' && c != '\r') throw Defer{};
                ++i;
                continue;
            }
            if (!is_xml_char(common::utf8_next(s_, i))) throw Defer{};
        }
    }
    bool starts(std::string_view t) const {
        if (s_.size() - p_ < t.size()) return false;
        for (size_t i = 0; i < t.size(); ++i)
            if (s_[p_ + i] != t[i]) return false;
        return true;
    }
    void expect(std::string_view t) {
        if (!starts(t)) throw Defer{};
        p_ += t.size();
    }
    bool skip_space() {
        const size_t from = p_;
        while (p_ < s_.size() && is_space(s_[p_])) ++p_;
        return p_ != from;
    }
    std::string_view name() {
        const size_t from = p_;
        if (p_ >= s_.size() || !is_name_start(s_[p_])) throw Defer{};
        while (p_ < s_.size() && is_name_char(s_[p_])) ++p_;
        return s_.substr(from, p_ - from);
    }
    std::string_view quoted() {
        if (p_ >= s_.size() || (s_[p_] != '"' && s_[p_] != '\'')) throw Defer{};
        const char q = s_[p_++];
        const size_t end = s_.find(q, p_);
        if (end == std::string_view::npos) throw Defer{};
        std::string_view v = s_.substr(p_, end - p_);
        p_ = end + 1;
        return v;
    }

    void xml_declaration() {
        p_ += 5;
        skip_space();
        expect("version");
        eq();
        if (quoted() != "1.0") throw Defer{};
        bool sp = skip_space();
        if (sp && starts("encoding")) {
            p_ += 8;
            eq();
            if (!iequals(quoted(), "utf-8")) throw Defer{};
            sp = skip_space();
        }
        if (sp && starts("standalone")) {
            p_ += 10;
            eq();
            const std::string_view v = quoted();
            if (v != "yes" && v != "no") throw Defer{};
            skip_space();
        }
        expect("?>");
    }
    void eq() {
        skip_space();
        expect("=");
        skip_space();
    }

    void comment() {
        p_ += 4;
        const size_t end = s_.find("--", p_);
        if (end == std::string_view::npos || s_.compare(end, 3, "-->") != 0) throw Defer{};
        p_ = end + 3;
    }
    void processing_instruction() {
        p_ += 2;
        const std::string_view target = name();
        if (iequals(target, "xml")) throw Defer{};
        if (!starts("?>") && !skip_space()) throw Defer{};
        const size_t end = s_.find("?>", p_);
        if (end == std::string_view::npos) throw Defer{};
        p_ = end + 2;
    }
    bool misc_item() {
        if (skip_space()) return true;
        if (starts("<!--")) return comment(), true;
        if (starts("<?")) return processing_instruction(), true;
        return false;
    }
    void misc() {
        while (misc_item()) {
        }
    }
    void prolog() {
        misc();
        if (starts("<!DOCTYPE")) {
            p_ += 9;
            if (!skip_space()) throw Defer{};
            name();
            bool sp = skip_space();
            if (sp && (starts("SYSTEM") || starts("PUBLIC"))) {
                const bool pub = starts("PUBLIC");
                p_ += 6;
                if (!skip_space()) throw Defer{};
                if (pub) {
                    for (char c : quoted())
                        if (!(is_ascii_alnum(c) || std::strchr(" \r\n-'()+,./:=?;!*#@$_%", c))) throw Defer{};
                    if (!skip_space()) throw Defer{};
                }
                quoted();
                skip_space();
            }
            expect(">");  // an internal subset ("[") is left to plistlib
            misc();
        }
    }

    // Character or entity reference at p_ ("&..."), appended to out.
    void reference(std::string& out) {
        const size_t end = s_.find(';', p_);
        if (end == std::string_view::npos) throw Defer{};
        const std::string_view ref = s_.substr(p_ + 1, end - p_ - 1);
        p_ = end + 1;
        if (ref == "lt") out += '<';
        else if (ref == "gt") out += '>';
        else if (ref == "amp") out += '&';
        else if (ref == "quot") out += '"';
        else if (ref == "apos") out += '\'';
        else if (ref.size() > 1 && ref[0] == '#') {
            const bool hex = ref[1] == 'x';
            const std::string_view num = ref.substr(hex ? 2 : 1);
            if (num.empty() || num.size() > 8) throw Defer{};
            int64_t cp = 0;
            for (char c : num) {
                int d;
                if (c >= '0' && c <= '9') d = c - '0';
                else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
                else throw Defer{};
                cp = cp * (hex ? 16 : 10) + d;
            }
            if (!is_xml_char(static_cast<int32_t>(cp))) throw Defer{};
            common::utf8_append(out, static_cast<uint32_t>(cp));
        } else {
            throw Defer{};
        }
    }
    // Text with XML's line-end rule: CR LF and a lone CR become LF.
    void append_text(std::string& out, std::string_view text) {
        for (size_t i = 0;;) {
            const size_t cr = text.find('\r', i);
            if (cr == std::string_view::npos) {
                out.append(text.substr(i));
                return;
            }
            out.append(text.substr(i, cr - i));
            out += '\n';
            i = cr + 1;
            if (i < text.size() && text[i] == '\n') ++i;
        }
    }

    void start_tag(std::string_view tag, bool& empty) {
        std::vector<std::string_view> seen;  // stays unallocated for the usual tag without attributes
        while (true) {
            const bool sp = skip_space();
            if (starts("/>")) { p_ += 2; empty = true; break; }
            if (starts(">")) { ++p_; empty = false; break; }
            if (!sp) throw Defer{};
            const std::string_view attr = name();
            if (seen.size() >= 32) throw Defer{};  // plist elements carry one or two; keeps the check linear
            for (auto a : seen)
                if (a == attr) throw Defer{};
            seen.push_back(attr);
            eq();
            std::string scratch;
            const std::string_view v = quoted();
            for (size_t i = 0; i < v.size(); ++i) {
                if (v[i] == '<') throw Defer{};
                if (v[i] == '&') {
                    // Validate the reference; the value itself is not used.
                    const size_t save = p_;
                    p_ = static_cast<size_t>(v.data() - s_.data()) + i;
                    reference(scratch);
                    i = p_ - static_cast<size_t>(v.data() - s_.data()) - 1;
                    p_ = save;
                }
            }
        }
        begin_element(tag);
    }

    void element() {
        expect("<");
        std::vector<std::string_view> open;
        bool empty = false;
        std::string_view tag = name();
        start_tag(tag, empty);
        if (empty) { end_element(tag); return; }
        open.push_back(tag);
        while (!open.empty()) {
            const size_t lt = s_.find('<', p_);
            if (lt == std::string_view::npos) throw Defer{};
            if (lt > p_) character_data(s_.substr(p_, lt - p_));
            p_ = lt;
            const char next = lt + 1 < s_.size() ? s_[lt + 1] : '\0';
            if (next == '/') {
                p_ += 2;
                if (name() != open.back()) throw Defer{};
                skip_space();
                expect(">");
                end_element(open.back());
                open.pop_back();
            } else if (next == '!' && starts("<!--")) {
                comment();
            } else if (next == '?') {
                processing_instruction();
            } else if (next == '!' && starts("<![CDATA[")) {
                p_ += 9;
                const size_t end = s_.find("]]>", p_);
                if (end == std::string_view::npos) throw Defer{};
                append_text(data_, s_.substr(p_, end - p_));
                p_ = end + 3;
            } else {
                ++p_;
                tag = name();
                start_tag(tag, empty);
                if (empty) end_element(tag);
                else open.push_back(tag);
            }
        }
    }

    void character_data(std::string_view text) {
        if (text.find(']') != std::string_view::npos && text.find("]]>") != std::string_view::npos) throw Defer{};
        for (size_t i = 0; i < text.size();) {
            const size_t amp = text.find('&', i);
            const size_t stop = amp == std::string_view::npos ? text.size() : amp;
            append_text(data_, text.substr(i, stop - i));
            if (amp == std::string_view::npos) break;
            const size_t base = static_cast<size_t>(text.data() - s_.data());
            const size_t save = p_;
            p_ = base + amp;
            reference(data_);
            i = p_ - base;
            p_ = save;
        }
    }

    // plistlib's handlers.
    uint32_t new_node(Kind kind) {
        doc_.nodes.emplace_back();
        doc_.nodes.back().kind = kind;
        return static_cast<uint32_t>(doc_.nodes.size() - 1);
    }
    void add_object(uint32_t node) {
        if (current_key_) {
            if (stack_.empty() || doc_.nodes[stack_.back()].kind != Kind::Dict) throw Defer{};
            Node& d = doc_.nodes[stack_.back()];
            d.keys.push_back(std::move(*current_key_));
            d.items.push_back(node);
            current_key_.reset();
        } else if (stack_.empty()) {
            doc_.root = node;
        } else {
            if (doc_.nodes[stack_.back()].kind != Kind::Array) throw Defer{};
            doc_.nodes[stack_.back()].items.push_back(node);
        }
    }
    // A copy, so the buffer keeps its capacity for the next element's text.
    std::string take_data() {
        std::string d = data_;
        data_.clear();
        return d;
    }
    void begin_element(std::string_view tag) {
        data_.clear();
        if (tag == "dict" || tag == "array") {
            const uint32_t n = new_node(tag == "dict" ? Kind::Dict : Kind::Array);
            add_object(n);
            stack_.push_back(n);
        }
    }
    void end_element(std::string_view tag) {
        // Only these names have handlers; everything else (plist, unknown elements) ends silently.
        static constexpr std::string_view handled = "adfikrst";
        if (tag.empty() || handled.find(tag[0]) == std::string_view::npos) return;
        if (tag == "dict") {
            if (current_key_ && !current_key_->empty()) throw Defer{};
            if (stack_.empty()) throw Defer{};
            stack_.pop_back();
        } else if (tag == "array") {
            if (stack_.empty()) throw Defer{};
            stack_.pop_back();
        } else if (tag == "key") {
            if ((current_key_ && !current_key_->empty()) || stack_.empty() ||
                doc_.nodes[stack_.back()].kind != Kind::Dict)
                throw Defer{};
            current_key_ = take_data();
        } else if (tag == "true" || tag == "false") {
            const uint32_t n = new_node(Kind::Bool);
            doc_.nodes[n].flag = tag == "true";
            add_object(n);
        } else if (tag == "integer") {
            const int64_t v = parse_integer(take_data());
            const uint32_t n = new_node(Kind::Int);
            doc_.nodes[n].integer = v;
            add_object(n);
        } else if (tag == "real") {
            const double v = parse_real(take_data());
            const uint32_t n = new_node(Kind::Real);
            doc_.nodes[n].real = v;
            add_object(n);
        } else if (tag == "string" || tag == "data") {
            std::string v = take_data();
            if (tag == "data" && !base64_decodes(v)) throw Defer{};
            const uint32_t n = new_node(tag == "string" ? Kind::String : Kind::Base64);
            doc_.nodes[n].text = std::move(v);
            add_object(n);
        } else if (tag == "date") {
            std::vector<int64_t> parts = parse_date(take_data());
            const uint32_t n = new_node(Kind::XmlDate);
            doc_.nodes[n].parts = std::move(parts);
            add_object(n);
        }
    }

    std::string_view s_;
    size_t p_ = 0;
    Document doc_;
    std::vector<uint32_t> stack_;
    std::optional<std::string> current_key_;
    std::string data_;
};

}  // namespace

Format detect_format(std::string_view data) {
    std::string_view head = data.substr(0, 32);
    if (head.substr(0, 5) == "<?xml" || head.substr(0, 6) == "<plist") return Format::Xml;
    if (head.substr(0, 3) == "\xEF\xBB\xBF" && (head.substr(3, 5) == "<?xml" || head.substr(3, 6) == "<plist"))
        return Format::Xml;
    if (head.substr(0, 8) == "bplist00") return Format::Binary;
    return Format::Other;  // UTF-16/32 XML, or no property list: plistlib's matter
}

std::optional<Document> read_xml(std::string_view data) { return read_or_defer<Reader>(data); }

}  // namespace plist
