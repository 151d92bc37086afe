/*
 * Helpers shared by fuzz targets. reference() and same() start the embedded interpreter through
 * ensure_python, so a target need not start it itself. lines_of gives views into the raw input,
 * while text_lines gives decoded Python str lines. A mismatch found by same() goes to differ,
 * which prints both sides and aborts.
 */
#include "fuzz_support.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace fuzz {

void ensure_python() {
    // The static pointer lives until the program exits, so the interpreter starts once and is
    // never finalized earlier.
    static std::unique_ptr<py::scoped_interpreter> interpreter;
    if (!interpreter) interpreter = std::make_unique<py::scoped_interpreter>();
}

void differ(std::string_view what, const std::string& ours, const std::string& reference) {
    std::fprintf(stderr, "DIFFERENCE in %.*s\n  ours:      %s\n  reference: %s\n", int(what.size()), what.data(),
                 ours.c_str(), reference.c_str());
    std::abort();
}

std::vector<std::string_view> lines_of(const uint8_t* data, size_t size) {
    std::vector<std::string_view> lines;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    // A last line without "\n" is still kept, and a final "\n" adds no empty line: "a\n\nb\n"
    // gives "a", "" and "b".
    while (!rest.empty()) {
        size_t end = rest.find('\n');
        if (end == std::string_view::npos) end = rest.size();
        lines.push_back(rest.substr(0, end));
        rest.remove_prefix(end == rest.size() ? end : end + 1);
    }
    return lines;
}

py::module_ reference(const char* dotted_name) {
    ensure_python();
    // sys.path is changed only once per process; the root goes to the front, so the repository's
    // modules win over installed ones of the same name.
    static bool on_path = false;
    if (!on_path) {
        // The repository's root: FUZZ_REPO_ROOT, else the working directory. No path is built in, so
        // every clone builds the same binary.
        const char* root = std::getenv("FUZZ_REPO_ROOT");
        py::module_::import("sys").attr("path").attr("insert")(0, root && *root ? root : ".");
        on_path = true;
    }
    return py::module_::import(dotted_name);
}

py::str decoded(std::string_view bytes) {
    // With surrogateescape no input fails to decode: each invalid byte becomes a lone surrogate,
    // such as 0xff becoming U+DCFF.
    PyObject* text = PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), "surrogateescape");
    if (!text) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(text);
}

py::list text_lines(const uint8_t* data, size_t size, bool whole_lines) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    py::list lines;
    if (!whole_lines) {
        for (py::handle raw : py::bytes(input.data(), input.size()).attr("splitlines")())
            lines.append(decoded(std::string_view(PyBytes_AS_STRING(raw.ptr()), PyBytes_GET_SIZE(raw.ptr()))));
        return lines;
    }
    size_t start = 0;
    // As in lines_of, a trailing NUL adds no empty piece, while two NULs in a row do: "a\0\0b"
    // gives "a", "" and "b".
    while (start < input.size()) {
        size_t end = input.find('\0', start);
        if (end == std::string_view::npos) end = input.size();
        lines.append(decoded(input.substr(start, end - start)));
        start = end + 1;
    }
    return lines;
}

std::string repr(py::handle value) { return py::repr(value).cast<std::string>(); }

void same(std::string_view what, py::handle ours, py::handle reference) {
    // Imported on the first call only; later calls reuse the same function.
    static py::object strictly_same = fuzz::reference("tests.support.same_values").attr("same");
    if (strictly_same(ours, reference).cast<bool>()) return;
    differ(what, fuzz::repr(ours), fuzz::repr(reference));
}

py::object pair_maker() {
    return py::cpp_function([](py::object path, py::object state) { return py::make_tuple(path, state); });
}

}  // namespace fuzz
