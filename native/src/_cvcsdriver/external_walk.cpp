#include "external_walk.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include "reader_text.hpp"

namespace cvcs {
namespace {

std::string join(const std::string& a, const std::string& b) {
    if (a.empty() || a.back() == '/') return a + b;
    return a + "/" + b;
}

void walk(const std::string& root, const std::string& working_path, std::vector<std::string>& files) {
    DIR* dir = opendir(root.c_str());
    if (!dir) return;
    std::vector<std::string> subdirs;
    std::vector<std::string> names;
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = join(root, name);
        struct stat st;
        // Classified by what a link points to (os.DirEntry.is_dir()); a broken link is a file.
        bool is_dir = e->d_type == DT_DIR;
        if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) is_dir = stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        if (!is_dir) {
            names.push_back(name);
        } else if (name != ".svn") {
            struct stat lst;
            if (lstat(path.c_str(), &lst) == 0 && !S_ISLNK(lst.st_mode)) subdirs.push_back(path);
        }
    }
    closedir(dir);
    const std::string prefix = text::relpath(root, working_path);
    for (const std::string& name : names) files.push_back(join(prefix, name));
    for (const std::string& sub : subdirs) walk(sub, working_path, files);
}

}  // namespace

void walk_external(const std::string& target, const std::string& working_path, std::vector<std::string>& files) {
    struct stat st;
    if (stat(target.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    // A target that is itself administrative data (or lies inside it) has no files of its own; only
    // the part below the working copy counts (the working copy itself may lie below a ".svn").
    const std::string rest = "/" + text::relpath(target, working_path);
    for (size_t i = 0; (i = rest.find("/.svn", i)) != std::string::npos; ++i)
        if (i + 5 == rest.size() || rest[i + 5] == '/') return;
    walk(target, working_path, files);
}

}  // namespace cvcs
