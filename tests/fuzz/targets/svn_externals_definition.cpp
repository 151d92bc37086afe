// The svn:externals definition reader and URL resolution, held against invariants rather than a
// reference (svn's own rules for the forms and revisions are not written out in Python here): no
// crash, sanitizer-clean, every target read is relative, "/"-separated, without an empty, "." or ".."
// part, and every resolved URL stays on the host of the directory it was resolved against, with no
// "." or ".." part left in what a relative form added.
#include "fuzz_support.hpp"
#include "src/_cvcsdriver/externals_definition.hpp"

namespace {

const std::string kDir = "http://host/repo/trunk/a";
const std::string kRoot = "http://host/repo";

void check_parts(const std::string& what, const std::string& path, const std::string& text) {
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        const std::string part = path.substr(i, j - i);
        if (part.empty() || part == "." || part == "..") fuzz::differ(what, text, "no empty, . or .. part");
        i = j + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view value(reinterpret_cast<const char*>(data), size);
    std::vector<cvcs::ExternalItem> items;
    std::string error;
    if (!cvcs::read_externals(value, items, error)) return 0;
    for (const cvcs::ExternalItem& item : items) {
        check_parts("target", item.target, item.target);
        std::string resolved;
        if (!cvcs::resolve_external_url(item.url, kDir, kRoot, resolved)) continue;
        const std::string& u = item.url;
        const bool relative = u.rfind("^/", 0) == 0 || u.rfind("../", 0) == 0;
        if (relative || (u.rfind("/", 0) == 0 && u.rfind("//", 0) != 0)) {
            if (resolved.rfind("http://host", 0) != 0 ||
                (resolved.size() > 11 && resolved[11] != '/'))
                fuzz::differ("resolved URL of " + u, resolved, "on http://host");
        }
        if (relative && resolved.size() > 12) check_parts("resolved URL of " + u, resolved.substr(12), resolved);
        if (u.rfind("//", 0) == 0 && resolved != "http:" + u) fuzz::differ("resolved URL of " + u, resolved, "http:" + u);
    }
    return 0;
}
