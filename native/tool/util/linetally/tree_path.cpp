/*
 * Derives paths from report keys: cut_root drops a root prefix counted in code points plus one
 * separator, and posix_dirname takes a parent directory the way POSIX paths do.
 */
#include "tree_path.hpp"

#include "report_text.hpp"

namespace linetally {

std::string_view cut_root(std::string_view key, size_t root_chars) {
    return key.substr(bytes_of_chars(key, root_chars + 1));
}

std::string_view posix_dirname(std::string_view path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    std::string_view head = path.substr(0, slash + 1);
    // A head of only slashes stays whole ("/x" gives "/"); otherwise trailing slashes go, so
    // "a//b" gives "a".
    if (head.find_first_not_of('/') == std::string_view::npos) return head;
    while (head.back() == '/') head.remove_suffix(1);
    return head;
}

}  // namespace linetally
