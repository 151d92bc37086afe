#include "fuzz_support.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace fuzz {

void ensure_python() {
    static std::unique_ptr<py::scoped_interpreter> interpreter;
    if (!interpreter) interpreter = std::make_unique<py::scoped_interpreter>();
}

void differ(std::string_view what, const std::string& ours, const std::string& reference) {
    std::fprintf(stderr, "DIFFERENCE in %.*s\n  ours:      %s\n  reference: %s\n", int(what.size()), what.data(),
                 ours.c_str(), reference.c_str());
    std::abort();
}

py::module_ reference(const char* name) {
    ensure_python();
    static bool on_path = false;
    if (!on_path) {
        py::module_::import("sys").attr("path").attr("insert")(0, FUZZ_REPO_ROOT);
        on_path = true;
    }
    return py::module_::import(name);
}

void same(std::string_view what, py::handle ours, py::handle reference) {
    const std::string a = py::repr(ours), b = py::repr(reference);
    if (a != b) differ(what, a, b);
}

std::vector<std::string_view> lines_of(const uint8_t* data, size_t size) {
    std::vector<std::string_view> lines;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (!rest.empty()) {
        size_t end = rest.find('\n');
        if (end == std::string_view::npos) end = rest.size();
        lines.push_back(rest.substr(0, end));
        rest.remove_prefix(end == rest.size() ? end : end + 1);
    }
    return lines;
}

}  // namespace fuzz
