#include "warning_scan.hpp"

#include "../../../common/utf8.hpp"

#include <algorithm>
#include <cstring>

namespace buildlint {
namespace {

// A line of the log: content [begin, end) and its line end [end, next).
struct Line {
    size_t begin, end, next;
};

bool is_eol(char c) { return c == '\n' || c == '\r'; }

Line line_at(std::string_view log, size_t pos) {
    size_t b = pos;
    while (b > 0 && !is_eol(log[b - 1])) --b;
    size_t e = pos;
    while (e < log.size() && !is_eol(log[e])) ++e;
    size_t next = e;
    if (next < log.size()) next += (log[next] == '\r' && next + 1 < log.size() && log[next + 1] == '\n') ? 2 : 1;
    return {b, e, next};
}

// The line before one that starts at `begin` (> 0).
Line line_before(std::string_view log, size_t begin) {
    size_t e = begin - 1;
    if (log[e] == '\n' && e > 0 && log[e - 1] == '\r') --e;
    size_t b = e;
    while (b > 0 && !is_eol(log[b - 1])) --b;
    return {b, e, begin};
}

void append_line(std::string& out, std::string_view log, const Line& l) {
    out.append(log.substr(l.begin, l.end - l.begin));
    if (l.next > l.end) out += '\n';
}

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

// Warning text for the tagged line `cur`: the line alone or with up to three lines before it, the first
// that holds "warning:" and at least four colons.
std::optional<std::string> collect(std::string_view log, const Line& cur) {
    Line lines[4] = {cur, cur, cur, cur};
    size_t count = 1;
    size_t colons = 0;
    bool warning = false;
    for (size_t k = 0;; ++k) {
        const Line& l = lines[k];
        const std::string_view content = log.substr(l.begin, l.end - l.begin);
        colons += static_cast<size_t>(std::count(content.begin(), content.end(), ':'));
        // "warning:" inside one line; line ends never hold a colon, so no match spans two lines.
        warning = warning || contains(content, "warning:");
        if (warning && colons >= 4) break;
        if (k == 3 || l.begin == 0) return std::nullopt;
        lines[k + 1] = line_before(log, l.begin);
        count = k + 2;
    }
    std::string text;
    for (size_t k = count; k-- > 0;) append_line(text, log, lines[k]);
    return text;
}

// Where the terminal sequence that starts with the ESC at p[at] ends, or `at` where none starts there
// that the reader takes out. Two kinds are taken out:
// - colour and erase (-fdiagnostics-color=always): ESC "[", parameters (digits, ";" and ":"), then "m"
//   or "K";
// - operating system commands, among them the links gcc puts around option names when it writes to a
//   terminal or is asked to (-fdiagnostics-urls): ESC "]", then anything up to BEL or ST (ESC and a
//   backslash), both taken out with it; the text between an opening and a closing link stays. As a
//   terminal does, another ESC ends the command unfinished and starts what follows (a colour sequence
//   is taken out too). A terminal would also swallow line ends until a terminator comes; here the
//   command ends before the line end, so one left open costs the rest of its line, never the lines
//   after it.
size_t sequence_end(const char* p, size_t at, size_t end) {
    if (at + 1 >= end) return at;
    size_t j = at + 2;
    if (p[at + 1] == '[') {
        while (j < end && ((p[j] >= '0' && p[j] <= '9') || p[j] == ';' || p[j] == ':')) ++j;
        return j < end && (p[j] == 'm' || p[j] == 'K') ? j + 1 : at;
    }
    if (p[at + 1] != ']') return at;
    while (j < end && p[j] != '\a' && p[j] != '\x1b' && !is_eol(p[j])) ++j;
    if (j < end && p[j] == '\a') return j + 1;
    if (j + 1 < end && p[j] == '\x1b' && p[j + 1] == '\\') return j + 2;
    return j;
}

// Takes the terminal's sequences (sequence_end) out of each line, and the lines stay as they were cut:
// a CR that ended a line before a line of sequences alone does not turn into the first half of a CR LF
// once they are gone, it becomes a LF (the same line end to the reader; it may stand just before
// `from`), and so does each lone CR before it. Works on [from, end) of p, which ends at a line end or
// at the end of the log; returns the new end. Bytes without ESC cost one memchr.
size_t drop_terminal_sequences(char* p, size_t from, size_t end) {
    const void* hit = std::memchr(p + from, '\x1b', end - from);
    if (!hit) return end;
    size_t out = static_cast<size_t>(static_cast<const char*>(hit) - p), in = out;
    while (in < end) {
        if (p[in] == '\x1b') {
            const size_t after = sequence_end(p, in, end);
            if (after > in) {
                in = after;
                // Every CR right before the LF that follows is a line end of its own (a CR followed by
                // a CR is one): all of them turn into LFs, or the last would pair with one before.
                if (in < end && p[in] == '\n')
                    for (size_t k = out; k > 0 && p[k - 1] == '\r'; --k) p[k - 1] = '\n';
                continue;
            }
        }
        const void* next = in + 1 < end ? std::memchr(p + in + 1, '\x1b', end - in - 1) : nullptr;
        const size_t stop = next ? static_cast<size_t>(static_cast<const char*>(next) - p) : end;
        std::memmove(p + out, p + in, stop - in);
        out += stop - in;
        in = stop;
    }
    return out;
}

bool has_success_marker(std::string_view content) {
    return contains(content, "**") && contains(content, "BUILD") && contains(content, "SUCCEEDED");
}

}  // namespace

std::optional<std::string_view> rule_name(std::string_view text) {
    for (size_t at = text.find("[-W"); at != std::string_view::npos; at = text.find("[-W", at + 1)) {
        const size_t start = at + 3;
        size_t i = start, last_close = std::string_view::npos;
        while (i < text.size()) {
            const size_t here = i;
            const int32_t cp = common::utf8_next(text, i);
            if (cp < 0) {
                i = here + 1;
                continue;
            }
            if (common::py_isspace(static_cast<uint32_t>(cp))) break;
            if (cp == ']' && here > start) last_close = here;
        }
        if (last_close != std::string_view::npos) return text.substr(start, last_close - start);
    }
    return std::nullopt;
}

MatchResult match_warning(std::string_view t, WarningMatch& out) {
    const size_t n = t.size();
    auto digits = [&](size_t& j, MatchResult& why) {
        const size_t from = j;
        while (j < n && t[j] >= '0' && t[j] <= '9') ++j;
        if (j < n && static_cast<unsigned char>(t[j]) >= 0x80) why = MatchResult::Unsure;
        return j > from;
    };
    for (size_t i = 1; i < n && t[i - 1] != '\n'; ++i) {
        if (t[i] != ':') continue;
        // group 1 = t[0, i); try the rest from here.
        MatchResult why = MatchResult::NoMatch;
        size_t j = i + 1;
        const size_t l0 = j;
        if (!digits(j, why) || why == MatchResult::Unsure) {
            if (why == MatchResult::Unsure) return why;
            continue;
        }
        const size_t l1 = j;
        if (j >= n || t[j] != ':') continue;
        const size_t c0 = ++j;
        if (!digits(j, why) || why == MatchResult::Unsure) {
            if (why == MatchResult::Unsure) return why;
            continue;
        }
        const size_t c1 = j;
        if (j >= n || t[j] != ':') continue;
        ++j;
        size_t spaces = 0;
        while (j < n) {
            size_t k = j;
            const int32_t cp = common::utf8_next(t, k);
            if (cp < 0 || !common::py_isspace(static_cast<uint32_t>(cp))) break;
            j = k;
            ++spaces;
        }
        if (!spaces || t.compare(j, 8, "warning:") != 0) continue;
        j += 8;
        if (j >= n) continue;
        {
            size_t k = j;
            const int32_t cp = common::utf8_next(t, k);
            if (cp < 0 || !common::py_isspace(static_cast<uint32_t>(cp))) continue;
            j = k;
        }
        // (.+?)$ : the rest, less one final line end, non-empty and without another line end.
        size_t end = n;
        if (end > j && t[end - 1] == '\n') --end;
        if (end == j || t.substr(j, end - j).find('\n') != std::string_view::npos) continue;
        out.file = {0, i};
        out.line = {l0, l1 - l0};
        out.column = {c0, c1 - c0};
        out.msg = {j, end - j};
        return MatchResult::Matched;
    }
    return MatchResult::NoMatch;
}

bool LogScanner::process(size_t end) {
    if (!common::utf8_valid(std::string_view(buffer_.data() + scanned_, end - scanned_))) return false;
    const size_t kept = drop_terminal_sequences(buffer_.data(), scanned_, end);
    if (kept < end) {
        std::memmove(buffer_.data() + kept, buffer_.data() + end, filled_ - end);
        filled_ -= end - kept;
        end = kept;
    }
    const std::string_view log(buffer_.data(), end);
    // Success marker: its line holds "**" (a '*' is rare in build output, so look for that first).
    for (size_t at = scanned_; !scan_.succeeded && at < end;) {
        const void* hit = std::memchr(log.data() + at, '*', end - at);
        if (!hit) break;
        const size_t star = static_cast<size_t>(static_cast<const char*>(hit) - log.data());
        if (star + 1 < end && log[star + 1] == '*') {
            const Line l = line_at(log, star);
            scan_.succeeded = has_success_marker(log.substr(l.begin, l.end - l.begin));
            at = l.next;
        } else {
            at = star + 1;
        }
    }
    for (size_t pos = scanned_; pos < end;) {
        const void* hit = std::memchr(log.data() + pos, '[', end - pos);
        if (!hit) break;
        const size_t at = static_cast<size_t>(static_cast<const char*>(hit) - log.data());
        if (log.compare(at, 3, "[-W") != 0) {
            pos = at + 1;
            continue;
        }
        const Line cur = line_at(log, at);
        pos = cur.next > at ? cur.next : at + 1;
        const std::string_view content = log.substr(cur.begin, cur.end - cur.begin);
        if (!contains(content, "]")) continue;
        std::optional<std::string> text = collect(log, cur);
        if (!text) continue;
        TaggedLine& tagged = scan_.lines.emplace_back();
        tagged.text = std::move(*text);
        if (std::optional<std::string_view> rule = rule_name(content)) {
            // The tagged line closes the text: find the rule's place in it.
            const size_t content_at = tagged.text.size() - content.size() - (cur.next > cur.end ? 1 : 0);
            tagged.has_rule = true;
            tagged.rule = {content_at + static_cast<size_t>(rule->data() - content.data()), rule->size()};
            std::string tag = "[-W";
            tag.append(tagged.view(tagged.rule));
            tag += ']';
            tagged.part_len = tagged.text.find(tag);
            if (tagged.part_len) tagged.match = match_warning(tagged.part(), tagged.warning);
        }
    }
    // Keep the last three whole lines as context for the next piece.
    size_t keep = end;
    for (int k = 0; k < 3 && keep > 0; ++k) keep = line_before(log, keep).begin;
    std::memmove(buffer_.data(), buffer_.data() + keep, filled_ - keep);
    filled_ -= keep;
    scanned_ = end - keep;
    return true;
}

char* LogScanner::reserve(size_t size) {
    if (buffer_.size() < filled_ + size) buffer_.resize(filled_ + size);
    return buffer_.data() + filled_;
}

bool LogScanner::commit(size_t size) {
    const size_t from = filled_;
    filled_ += size;
    // Scan up to the last line end. Everything before `from` that is not scanned yet holds no line end
    // but perhaps a CR as its last byte (held back: it may be the first half of a CR LF), so only the new
    // bytes and that one are searched, and a long line costs no more than its length.
    const size_t low = from > scanned_ ? from - 1 : scanned_;
    size_t end = filled_;
    while (end > low && !is_eol(buffer_[end - 1])) --end;
    if (end > low && end == filled_ && buffer_[end - 1] == '\r') {
        --end;
        while (end > low && !is_eol(buffer_[end - 1])) --end;
    }
    return end <= low || end <= scanned_ || process(end);
}

bool LogScanner::feed(std::string_view bytes) {
    std::memcpy(reserve(bytes.size()), bytes.data(), bytes.size());
    return commit(bytes.size());
}

bool LogScanner::finish() {
    const bool ok = filled_ <= scanned_ || process(filled_);
    buffer_.clear();
    buffer_.shrink_to_fit();
    filled_ = scanned_ = 0;
    return ok;
}

std::optional<LogScan> scan_build_log(std::string_view log) {
    LogScanner scanner;
    if (!scanner.feed(log) || !scanner.finish()) return std::nullopt;
    return std::move(scanner.result());
}

}  // namespace buildlint
