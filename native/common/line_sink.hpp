// A stdout line callback that joins the lines into one text as they arrive.
//
// Keeping every line as a Python object and joining at the end costs more than the run itself on big
// outputs (a 50 MB file is ~600k objects); this sink copies each line's bytes into one buffer and
// drops the line, and is a plain C function object, so the runner's call per line stays cheap.
#pragma once

#include <pybind11/pybind11.h>

#include <memory>
#include <string>

namespace common {
namespace py = pybind11;

class JoinedLines {
public:
    explicit JoinedLines(std::string separator);
    // The callable for stdout_line_callback: takes one line (str), returns None.
    py::object callback() const { return callback_; }
    // The lines received so far joined with the separator (surrogateescape round trip); the sink
    // starts empty again afterwards.
    py::str take_text();

    struct Buffer;

private:
    py::object callback_;
    Buffer* buffer_;  // owned by the capsule inside callback_
};

}  // namespace common
