// The launcher that keeps every write of svn checkout and update beneath the working copy, where the
// kernel offers Landlock; where it does not, the run goes unconfined and says so.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "../../common/landlock_abi.hpp"
#include "confinement.hpp"

namespace cvcs {

std::vector<std::string> confinement(py::handle self, py::handle working, const char* what) {
    const int abi = common::landlock_abi();
    if (abi < common::kLandlockMinAbi) {
        const std::string why = abi < 0 ? std::string("no Landlock (") + std::strerror(-abi) + ")"
                                        : "Landlock ABI " + std::to_string(abi) + ", which refuses svn's renames";
        log(self, "warning",
            std::string("the kernel offers ") + why + ": svn " + what +
                " runs unconfined, its writes (those of externals too) are not kept inside the working copy");
        return {};
    }
    py::object here = os_path().attr("dirname")(module().attr("__file__"));
    return {q(os_path().attr("join")(here, kLauncherName)), q(working)};
}

std::vector<std::string> missing_directories(const std::string& working) {
    std::vector<std::string> made;
    std::string path = working;
    struct stat st;
    while (!path.empty() && path != "/" && ::stat(path.c_str(), &st) != 0 && errno == ENOENT) {
        made.push_back(path);
        const auto slash = path.find_last_of('/');
        if (slash == std::string::npos) break;
        path.erase(slash);
        while (path.size() > 1 && path.back() == '/') path.pop_back();
    }
    return made;
}

void remove_empty(const std::vector<std::string>& made) {
    for (const std::string& dir : made)
        if (::rmdir(dir.c_str()) != 0) return;
}

}  // namespace cvcs
