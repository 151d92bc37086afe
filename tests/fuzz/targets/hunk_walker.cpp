// The unified-diff hunk walker under every rule set both drivers use: it may refuse a header, never crash.
#include <stdexcept>

#include "common/hunk_walker.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    common::HunkRules rules;
    rules.combined = data[0] & 1;
    rules.per_side_counts = data[0] & 2;
    if (data[0] & 4) rules.property_name = "a.c";
    rules.cr_ends_line = data[0] & 8;
    common::HunkWalker walker(rules);
    try {
        for (auto line : fuzz::lines_of(data + 1, size - 1)) walker.feed(line);
    } catch (const std::invalid_argument&) {
    } catch (const std::out_of_range&) {
    }
    return 0;
}
