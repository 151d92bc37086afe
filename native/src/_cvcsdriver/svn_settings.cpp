#include "svn_settings.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "../../common/fd.hpp"
#include "../../common/fd_io.hpp"
#include "../../common/os_error.hpp"
#include "../../common/text.hpp"
#include "config_file.hpp"

namespace cvcs {
namespace {

// Where svn reads the machine's settings (its build's system configuration directory).
constexpr const char* kSystemConfigDir = "/etc/subversion";

}  // namespace

std::string user_config_dir() {
    py::object home = os_path().attr("expanduser")("~");
    const std::string text = common::fs_encode(home);
    if (text.empty() || text[0] != '/') return "";
    return text + "/.subversion";
}

bool read_settings_file(const std::string& path, std::string& text) {
    const common::Fd in{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    struct stat st;
    if (!in.ok() && (errno == ENOENT || errno == ENOTDIR)) return false;
    if (!in.ok() || ::fstat(in.get(), &st) != 0) common::raise_os_error(errno, common::fs_decode(path));
    if (!S_ISREG(st.st_mode)) return false;
    if (const int err = common::read_all(in.get(), text)) common::raise_os_error(err, common::fs_decode(path));
    return true;
}

bool settings_text(const char* name, std::string& text) {
    std::string system, user;
    const bool has_system = read_settings_file(std::string(kSystemConfigDir) + "/" + name, system);
    const std::string dir = user_config_dir();
    const bool has_user = !dir.empty() && read_settings_file(dir + "/" + name, user);
    text = merged_config(system, user);
    return has_system || has_user;
}

}  // namespace cvcs
