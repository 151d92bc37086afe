// What a module shares with all its code: its module object, logger, runner and the host's error
// kinds, and the one door through which those errors are raised.
//
//   static common::ModuleContext ctx;                      // one per module
//   ctx.bind(m, "dvcsdriver");                              // module body: binds m.logger
//   const HostError kRevision = ctx.error_kind("ScmRevisionNotFoundError");  // ImportError if missing
//   ctx.raise(kRevision, "invalid revision: " + rev, scrub);
//
// Names are looked up on the module at call time, so a host (or a test) can rebind them.
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <string_view>

#include "scrub.hpp"

namespace common {
namespace py = pybind11;

// An exception kind of the host, checked to exist when the module was imported.
class HostError {
public:
    HostError() = default;
    const char* name() const { return name_; }
    explicit operator bool() const { return name_ != nullptr; }

private:
    friend class ModuleContext;
    explicit HostError(const char* name) : name_(name) {}
    const char* name_ = nullptr;
};

enum class Level { Debug, Info, Warning, Error };

class ModuleContext {
public:
    // Binds the module and its logger (module attribute `logger`, named `logger_name`). `runner` is the
    // module attribute that names the host's process runner.
    void bind(py::module_ m, const char* logger_name, const char* runner = "SubProcController");

    py::module_ module() const;
    py::object logger() const { return module().attr("logger"); }
    // The host's process runner, looked up now.
    py::object runner() const { return module().attr(runner_); }

    // Resolves an exception kind bound in the module (by the module body's host imports). Raises
    // ImportError when the name is missing or is no exception class: call it in the module body.
    HostError error_kind(const char* name) const;

    // Raises kind(msg), the message scrubbed. The kind is looked up on the module now.
    [[noreturn]] void raise(HostError kind, std::string_view msg, const Scrub& scrub = Scrub()) const;
    // Raises kind(**kwargs) (keyword-built host errors such as NodeError(code=..., msg=...)); text
    // values are scrubbed.
    [[noreturn]] void raise_kw(HostError kind, py::dict kwargs, const Scrub& scrub = Scrub()) const;
    // Raises kind(msg) in place of `cause` (an error caught from a call), which it keeps as __context__.
    [[noreturn]] void raise_instead(HostError kind, std::string_view msg, const py::error_already_set& cause,
                                    const Scrub& scrub = Scrub()) const;
    // Raises an exception object as it stands (one built by an object's own, overridable, method).
    [[noreturn]] void raise_object(py::handle exc) const;
    // Raises a built-in exception type (PyExc_TypeError, ...) with the scrubbed message.
    [[noreturn]] void raise_builtin(PyObject* type, std::string_view msg, const Scrub& scrub = Scrub()) const;

    // Logs the scrubbed message on the module's logger (formatted before the call).
    void log(Level level, std::string_view msg, const Scrub& scrub = Scrub()) const;

private:
    PyObject* module_ = nullptr;  // owned for the life of the process
    const char* runner_ = "SubProcController";
};

}  // namespace common
