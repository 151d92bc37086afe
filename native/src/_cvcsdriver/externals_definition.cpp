#include "externals_definition.hpp"

namespace cvcs {
namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

// One line split into words the way svn splits it (apr_tokenize_to_argv): blanks separate words,
// a word may be quoted with " or ', a backslash keeps a following blank or quote inside the word,
// and every unescaped backslash is dropped.
std::vector<std::string> words_of(std::string_view line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (true) {
        while (i < line.size() && blank(line[i])) ++i;
        if (i >= line.size()) break;
        char quote = 0;
        if (line[i] == '"' || line[i] == '\'') quote = line[i++];
        const size_t start = i;
        for (; i < line.size(); ++i) {
            const char c = line[i];
            if (c == '\\' && i + 1 < line.size() &&
                (blank(line[i + 1]) || line[i + 1] == '"' || line[i + 1] == '\'')) {
                ++i;
                continue;
            }
            if ((!quote && blank(c)) || (quote && c == quote)) break;
        }
        std::string word;
        bool escaped = false;
        for (size_t k = start; k < i; ++k) {
            if (!escaped && line[k] == '\\') {
                escaped = true;
            } else {
                escaped = false;
                word += line[k];
            }
        }
        words.push_back(std::move(word));
        if (i < line.size()) ++i;  // the closing quote or the blank
    }
    return words;
}

bool relative_url(std::string_view u) {
    return u.rfind("../", 0) == 0 || u.rfind("^/", 0) == 0 || u.rfind("//", 0) == 0 || u.rfind("/", 0) == 0;
}

// svn's own test: a scheme of one or more characters, neither ":" nor "/", then "://".
bool is_url(std::string_view u) {
    size_t j = 0;
    while (j < u.size() && u[j] != ':') {
        if (u[j] == '/') return false;
        ++j;
    }
    return j > 0 && u.substr(j, 3) == "://";
}

// The target as svn keeps it: "/"-separated, without empty and "." parts; false for an absolute
// one, one that goes up, or nothing.
bool clean_target(const std::string& raw, std::string& out) {
    if (raw.empty() || raw[0] == '/') return false;
    out.clear();
    size_t i = 0;
    while (i <= raw.size()) {
        size_t j = raw.find('/', i);
        if (j == std::string::npos) j = raw.size();
        const std::string part = raw.substr(i, j - i);
        if (part == "..") return false;
        if (!part.empty() && part != ".") out += (out.empty() ? "" : "/") + part;
        i = j + 1;
    }
    return !out.empty();
}

}  // namespace

bool might_be_target(const std::string& word) {
    std::string cleaned;
    return clean_target(word, cleaned);
}

namespace {

// "URL@PEG": the last "@" after the last "/" starts the peg.
void split_peg(const std::string& word, ExternalItem& item) {
    for (size_t i = word.size(); i-- > 0;) {
        if (word[i] == '/') break;
        if (word[i] == '@') {
            item.url = word.substr(0, i);
            item.peg = word.substr(i + 1);
            return;
        }
    }
    item.url = word;
}

bool read_line(std::string_view line, ExternalItem& item) {
    std::vector<std::string> words = words_of(line);
    if (words.size() < 2 || words.size() > 4) return false;
    // Every word but a revision's could name the place, whichever form a reader takes the line in.
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w.rfind("-r", 0) == 0) {
            if (w.size() == 2) ++i;
            continue;
        }
        item.places.push_back(w);
    }
    // "-r N" or "-rN" as the first or second word.
    size_t revision_at = std::string::npos;
    for (size_t i = 0; i < 2 && i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w.size() < 2 || w[0] != '-' || w[1] != 'r') continue;
        if (w.size() == 2) {
            if (words.size() != 4 || i + 1 >= words.size()) return false;
            item.revision = words[i + 1];
            words.erase(words.begin() + static_cast<long>(i), words.begin() + static_cast<long>(i) + 2);
        } else {
            if (words.size() != 3) return false;
            item.revision = w.substr(2);
            words.erase(words.begin() + static_cast<long>(i));
        }
        revision_at = i;
        break;
    }
    if (words.size() != 2 || item.revision.find_first_of(" \t") != std::string::npos) return false;
    // svn's choice of form: "URL target" where the revision comes first, the first word is an
    // absolute URL or the second is none; "target URL" otherwise. Two absolute URLs, or a revision
    // between URL and target, svn refuses.
    if (is_url(words[0]) && is_url(words[1])) return false;
    std::string target;
    if (revision_at == 0 || is_url(words[0]) || !is_url(words[1])) {
        if (revision_at == 1) return false;
        if (!is_url(words[0]) && !relative_url(words[0])) return false;
        split_peg(words[0], item);
        target = words[1];
    } else {
        target = words[0];
        item.url = words[1];
        item.peg = item.revision;
    }
    return clean_target(target, item.target);
}

// "scheme://authority" and the path after it.
void split_url(const std::string& url, std::string& prefix, std::string& path) {
    const size_t sep = url.find("://");
    const size_t slash = sep == std::string::npos ? std::string::npos : url.find('/', sep + 3);
    prefix = slash == std::string::npos ? url : url.substr(0, slash);
    path = slash == std::string::npos ? "" : url.substr(slash);
}

std::vector<std::string> parts_of(const std::string& path) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        if (j > i && path.compare(i, j - i, ".") != 0) parts.push_back(path.substr(i, j - i));
        i = j + 1;
    }
    return parts;
}

}  // namespace

bool read_externals(std::string_view value, std::vector<ExternalItem>& items, std::string& error) {
    // svn reads the value as a C string: a NUL ends it.
    value = value.substr(0, value.find('\0'));
    size_t i = 0;
    while (i <= value.size()) {
        size_t j = value.find_first_of("\r\n", i);
        if (j == std::string_view::npos) j = value.size();
        std::string_view line = value.substr(i, j - i);
        i = j + 1;
        while (!line.empty() && (blank(line.front()) || line.front() == '\v' || line.front() == '\f'))
            line.remove_prefix(1);
        while (!line.empty() && (blank(line.back()) || line.back() == '\v' || line.back() == '\f'))
            line.remove_suffix(1);
        if (line.empty() || line[0] == '#') continue;
        ExternalItem item;
        if (!read_line(line, item)) {
            error = std::string(line);
            return false;
        }
        items.push_back(std::move(item));
    }
    return true;
}

bool resolve_external_url(const std::string& url, const std::string& dir_url, const std::string& root_url,
                          std::string& resolved) {
    if (is_url(url)) {
        resolved = url;
        return true;
    }
    std::string prefix, path;
    split_url(url.rfind("^/", 0) == 0 ? root_url : dir_url, prefix, path);
    if (url.rfind("../", 0) == 0 || url.rfind("^/", 0) == 0) {
        std::vector<std::string> base = parts_of(path);
        for (const std::string& part : parts_of(url.rfind("^/", 0) == 0 ? url.substr(2) : url)) {
            if (part != "..") {
                base.push_back(part);
            } else if (base.empty()) {
                return false;  // would remove the host
            } else {
                base.pop_back();
            }
        }
        resolved = prefix;
        for (const std::string& part : base) resolved += "/" + part;
        return true;
    }
    if (url.rfind("//", 0) == 0) {
        const size_t colon = prefix.find(':');
        resolved = prefix.substr(0, colon + 1) + url;
        return true;
    }
    if (url.rfind("/", 0) == 0) {
        resolved = prefix + url;
        return true;
    }
    return false;
}

}  // namespace cvcs
