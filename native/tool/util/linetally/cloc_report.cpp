#include "cloc_report.hpp"

#include <array>
#include <unordered_set>

namespace linetally {

bool is_report_entry(std::string_view key) { return key == "SUM" || key == "header"; }

namespace {

// Reads an entry object whose wanted fields are integers or strings; others are checked and passed.
// A wanted field that is missing or of the other kind is Unsupported. A field given twice keeps its
// last value, as Python's json does.
template <size_t N>
struct Fields {
    std::array<std::string_view, N> names;
    std::array<bool, N> is_text;
    int64_t ints[N] = {};
    std::string_view texts[N];
    bool seen[N] = {};

    Fields(std::array<std::string_view, N> n, std::array<bool, N> t) : names(n), is_text(t) {}

    void read(JsonCursor& in) {
        for (bool& s : seen) s = false;
        in.members([&](std::string_view name) {
            for (size_t k = 0; k < N; ++k) {
                if (name != names[k]) continue;
                int64_t i = 0;
                std::string_view s;
                const auto kind = in.value(i, s);
                if (kind != (is_text[k] ? JsonCursor::Str : JsonCursor::Int)) throw Unsupported{};
                ints[k] = i;
                texts[k] = s;
                seen[k] = true;
                return;
            }
            in.skip_value();
        });
        for (bool s : seen)
            if (!s) throw Unsupported{};
    }
};

// A key met twice in one object: Python keeps the first position with the last value, which a walk
// in order cannot reproduce for every record map.
struct UniqueKeys {
    std::unordered_set<std::string_view> seen;
    explicit UniqueKeys(size_t hint) { seen.reserve(hint); }
    void add(std::string_view key) {
        if (!seen.insert(key).second) throw Unsupported{};
    }
};

// Roughly one entry per 100 bytes of report.
size_t entry_hint(std::string_view text) { return text.size() / 100 + 8; }

}  // namespace

std::vector<FileCounts> read_by_file(std::string_view text) {
    std::vector<FileCounts> out;
    out.reserve(entry_hint(text));
    // Keys met twice show as fewer records than entries; the caller checks that, at no cost here.
    Fields<4> f({"code", "comment", "blank", "language"}, {false, false, false, true});
    JsonCursor in(text);
    in.members([&](std::string_view key) {
        if (is_report_entry(key)) {
            in.skip_value();
            return;
        }
        f.read(in);
        out.push_back({key, f.ints[0], f.ints[1], f.ints[2], f.texts[3]});
    });
    in.finish();
    return out;
}

std::vector<LanguageCounts> read_by_language(std::string_view text) {
    std::vector<LanguageCounts> out;
    UniqueKeys keys(64);
    Fields<4> f({"nFiles", "blank", "comment", "code"}, {false, false, false, false});
    JsonCursor in(text);
    in.members([&](std::string_view key) {
        keys.add(key);
        if (is_report_entry(key)) {
            in.skip_value();
            return;
        }
        f.read(in);
        out.push_back({key, f.ints[0], f.ints[1], f.ints[2], f.ints[3]});
    });
    in.finish();
    return out;
}

DiffReport read_diff(std::string_view text) {
    DiffReport out;
    bool seen_added = false, seen_modified = false, seen_removed = false;
    Fields<3> f({"code", "blank", "comment"}, {false, false, false});
    auto read_section = [&](JsonCursor& in, bool& seen, auto&& store) {
        if (seen) throw Unsupported{};  // Python keeps the last of two sections
        seen = true;
        UniqueKeys keys(entry_hint(text) / 4);
        in.members([&](std::string_view key) {
            keys.add(key);
            f.read(in);
            store(key, DiffCounts{f.ints[0], f.ints[1], f.ints[2]});
        });
    };
    JsonCursor in(text);
    UniqueKeys sections(16);
    in.members([&](std::string_view key) {
        sections.add(key);
        if (key == "added") {
            read_section(in, seen_added, [&](std::string_view k, DiffCounts c) { out.added.emplace_back(k, c); });
        } else if (key == "modified") {
            read_section(in, seen_modified, [&](std::string_view k, DiffCounts c) { out.modified.emplace(k, c); });
        } else if (key == "removed") {
            read_section(in, seen_removed, [&](std::string_view k, DiffCounts c) { out.removed.emplace(k, c); });
        } else {
            in.skip_value();
        }
    });
    in.finish();
    // A report without "added" is an error only Python's json path reports exactly.
    if (!seen_added) throw Unsupported{};
    return out;
}

}  // namespace linetally
