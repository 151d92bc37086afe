// Methods the operations share: the English-locale environment, the date parser and the tests that
// tell a repository URL from a local path.
#include "driver.hpp"

namespace cvcs {
namespace {

using common::starts_with;

// Returns a copy of os.environ, so the process environment stays unchanged, with LC_ALL and
// LANGUAGE forced to English for the svn child processes.
py::object update_locale_env(py::object /*self*/) {
    py::object env = module().attr("os").attr("environ").attr("copy")();
    env["LC_ALL"] = "en_US.UTF-8";
    env["LANGUAGE"] = "en_US.en";
    return env;
}

// Parses "YYYY-MM-DD HH:MM:SS" with strptime. On any Exception it logs, switches the whole process
// locale to "en" and parses once more. The locale change persists, and a second failure propagates
// to the caller.
py::object convert_str_to_datetime(py::object self, py::object datetime_str) {
    py::object strptime = module().attr("datetime").attr("datetime").attr("strptime");
    const char* format = "%Y-%m-%d %H:%M:%S";
    try {
        return strptime(datetime_str, format);
    } catch (py::error_already_set& err) {
        // Only Exception subclasses are retried; BaseException ones such as KeyboardInterrupt
        // propagate untouched.
        if (!err.matches(PyExc_Exception)) throw;
        log(self, "error",
            common::to_utf8(common::py_format("Parse blame timestamp error: %s, error: %s. Set locale and retry...",
                                              py::make_tuple(datetime_str, err.value()))));
    }
    module().attr("locale").attr("setlocale")(module().attr("locale").attr("LC_ALL"), "en");
    return strptime(datetime_str, format);
}

bool text_starts_with(py::handle path, std::initializer_list<const char*> prefixes) {
    if (!common::truthy(path) || !PyUnicode_Check(path.ptr())) return false;
    const std::string text = common::to_utf8(path);
    for (const char* prefix : prefixes)
        if (starts_with(text, prefix)) return true;
    return false;
}

bool match_path_with_http_prefix(py::object /*self*/, py::object path) {
    return text_starts_with(path, {"http://", "https://"});
}

bool match_path_with_svn_prefix(py::object /*self*/, py::object path) {
    return text_starts_with(path, {"svn+ssh://"});
}

// Calls the prefix tests through attributes so overrides on the instance or a subclass take
// effect. An empty path returns False before the source-root test is asked.
bool check_path_prefix(py::object self, py::object path) {
    if (py::bool_(self.attr("_match_path_with_http_prefix")(path))) return true;
    if (py::bool_(self.attr("_match_path_with_svn_prefix")(path))) return true;
    if (!common::truthy(path)) return false;
    return common::truthy(self.attr("check_path_start_with_src_root")(path));
}

}  // namespace

void add_frame_methods(PyClassBuilder& cls) {
    cls.method("_update_locale_env", &update_locale_env)
        .method("_convert_str_to_datetime", &convert_str_to_datetime, py::arg("datetime_str"))
        .method("_match_path_with_http_prefix", &match_path_with_http_prefix, py::arg("path"))
        .method("_match_path_with_svn_prefix", &match_path_with_svn_prefix, py::arg("path"))
        .method("_check_path_prefix", &check_path_prefix, py::arg("path"));
}

}  // namespace cvcs
