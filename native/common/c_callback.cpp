/*
 * Wraps C++ line functions as Python builtin functions whose self is a capsule holding a
 * shared_ptr to a Box, which carries the function, an armed flag and the method table the builtin
 * points at. line() and line_buffer() fill a Box and pass it to make(). Each Python call first
 * goes through box_of(), which refuses once disarm() has cleared the flag, then through
 * call_guarded, which maps any C++ exception to a Python error via set_python_error_from_current.
 */
#include "c_callback.hpp"

#include <new>
#include <stdexcept>

namespace common {

void set_python_error_from_current() noexcept {
    try {
        // Rethrows the exception being handled so the clauses below can match its type; outside a
        // catch block a bare throw calls std::terminate.
        throw;
    } catch (py::error_already_set& e) {
        e.restore();
    } catch (const py::builtin_exception& e) {
        e.set_error();
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::invalid_argument& e) {
        PyErr_SetString(PyExc_ValueError, e.what());
    } catch (const std::out_of_range& e) {
        PyErr_SetString(PyExc_IndexError, e.what());
    } catch (const std::exception& e) {
        // Must follow invalid_argument and out_of_range, which derive from std::exception and
        // would otherwise be caught here as RuntimeError.
        PyErr_SetString(PyExc_RuntimeError, e.what());
    } catch (...) {
        PyErr_SetString(PyExc_RuntimeError, "unknown C++ exception");
    }
}

struct CCallback::Box {
    LineFn line;
    LineBufferFn line_buffer;
    bool armed = true;
    PyMethodDef def{};
};

namespace {

constexpr const char* kCapsule = "common.CCallback";

CCallback::Box* box_of(PyObject* capsule) {
    // A null result means the capsule's name did not match, and PyCapsule_GetPointer has already
    // set the Python error.
    auto* holder = static_cast<std::shared_ptr<CCallback::Box>*>(PyCapsule_GetPointer(capsule, kCapsule));
    if (!holder) return nullptr;
    if (!(*holder)->armed) {
        PyErr_SetString(PyExc_RuntimeError, "line handler called after its run ended");
        return nullptr;
    }
    return holder->get();
}

PyObject* call_line(PyObject* capsule, PyObject* line) {
    CCallback::Box* box = box_of(capsule);
    if (!box) return nullptr;
    if (!call_guarded([&] { box->line(line); })) return nullptr;
    Py_RETURN_NONE;
}

PyObject* call_line_buffer(PyObject* capsule, PyObject* const* args, Py_ssize_t nargs) {
    CCallback::Box* box = box_of(capsule);
    if (!box) return nullptr;
    if (nargs != 2) {
        PyErr_Format(PyExc_TypeError, "error handler takes 2 arguments (%zd given)", nargs);
        return nullptr;
    }
    if (!call_guarded([&] { box->line_buffer(args[0], args[1]); })) return nullptr;
    Py_RETURN_NONE;
}

py::object make(std::shared_ptr<CCallback::Box> box) {
    // The capsule owns a heap copy of the shared_ptr, so the Box lives until both the CCallback
    // and the capsule destructor release it.
    auto* holder = new std::shared_ptr<CCallback::Box>(box);
    PyObject* capsule = PyCapsule_New(holder, kCapsule, [](PyObject* c) {
        delete static_cast<std::shared_ptr<CCallback::Box>*>(PyCapsule_GetPointer(c, kCapsule));
    });
    if (!capsule) {
        delete holder;
        throw py::error_already_set();
    }
    // Owning the capsule here releases it if PyCFunction_NewEx fails; on success the function
    // holds its own reference to it as self.
    py::object owner = py::reinterpret_steal<py::object>(capsule);
    // The method table lives in the box, which the capsule keeps alive as long as the function.
    PyObject* fn = PyCFunction_NewEx(&box->def, owner.ptr(), nullptr);
    if (!fn) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(fn);
}

}  // namespace

CCallback CCallback::line(LineFn fn, const char* name) {
    CCallback cb;
    cb.box_ = std::make_shared<Box>();
    cb.box_->line = std::move(fn);
    cb.box_->def = {name, reinterpret_cast<PyCFunction>(call_line), METH_O, nullptr};
    cb.object_ = make(cb.box_);
    return cb;
}

CCallback CCallback::line_buffer(LineBufferFn fn, const char* name) {
    CCallback cb;
    cb.box_ = std::make_shared<Box>();
    cb.box_->line_buffer = std::move(fn);
    // A METH_FASTCALL function takes (self, args, nargs), so its pointer is cast through a plain
    // function type to fit the PyCFunction slot.
    cb.box_->def = {name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(call_line_buffer)),
                    METH_FASTCALL, nullptr};
    cb.object_ = make(cb.box_);
    return cb;
}

// A default-made CCallback has no box; a repeated call only clears already empty functions again.
void CCallback::disarm() {
    if (!box_) return;
    box_->armed = false;
    // What the function captured goes now, not when the runner drops the function object.
    LineFn().swap(box_->line);
    LineBufferFn().swap(box_->line_buffer);
}

}  // namespace common
