// Python callables made from C++ functions, for the runner's line callbacks, and the one exception
// policy for every call from Python into C++: no C++ exception crosses the Python C API.
//
//   py::error_already_set   -> that Python error, as it stands
//   std::bad_alloc          -> MemoryError
//   std::invalid_argument   -> ValueError
//   std::out_of_range       -> IndexError
//   other std::exception    -> RuntimeError(what())
//   anything else           -> RuntimeError("unknown C++ exception")
#pragma once

#include <pybind11/pybind11.h>

#include <functional>
#include <memory>

namespace common {
namespace py = pybind11;

// Sets the Python error for the exception being handled; call it only inside a catch block.
void set_python_error_from_current() noexcept;

// Runs f(); on any exception sets the Python error by the policy above and returns false.
template <typename F>
bool call_guarded(F&& f) noexcept {
    try {
        f();
        return true;
    } catch (...) {
        set_python_error_from_current();
        return false;
    }
}

using LineFn = std::function<void(py::handle line)>;
using LineBufferFn = std::function<void(py::handle line, py::handle buffer)>;

// A builtin function object over a C++ function: as cheap for the runner to call per line as
// list.append. It owns the function; disarm() drops it (and what it captured) once its run is over,
// after which a call raises RuntimeError instead of touching freed state.
class CCallback {
public:
    // Called with one line: stdout callbacks, and the general runner's stderr callback.
    static CCallback line(LineFn fn, const char* name = "line_handler");
    // Called with (line, buffer): the SCM runner's stderr callback.
    static CCallback line_buffer(LineBufferFn fn, const char* name = "error_handler");

    py::object object() const { return object_; }
    void disarm();

    struct Box;

private:
    py::object object_;
    std::shared_ptr<Box> box_;
};

// Disarms a callback when the scope ends (also when the run raised).
class DisarmOnExit {
public:
    explicit DisarmOnExit(CCallback& cb) : cb_(cb) {}
    ~DisarmOnExit() { cb_.disarm(); }
    DisarmOnExit(const DisarmOnExit&) = delete;
    DisarmOnExit& operator=(const DisarmOnExit&) = delete;

private:
    CCallback& cb_;
};

}  // namespace common
