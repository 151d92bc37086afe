/*
 * Used in the catch of a failed put-back to turn the exception being handled into a Python object,
 * log it with the scrubber, and, when an earlier Python error exists, attach this one to it as a
 * note and as an attribute. The Python error indicator is cleared at the end, so the caller can
 * rethrow the first error.
 */
#include "put_back.hpp"

#include "c_callback.hpp"
#include "raised.hpp"
#include "text.hpp"

namespace common {

void chain_put_back_failure(const ModuleContext& ctx, const Scrub& scrub, py::handle first) noexcept {
    // The put-back's exception is the one being handled; take it out of C++ into a Python object.
    set_python_error_from_current();
    py::object later = py::reinterpret_steal<py::object>(take_raised());
    call_guarded([&] {
        // With nothing taken, the log still gets a text.
        std::string text = later ? to_utf8(py::str(later)) : std::string("unknown error");
        const std::string kind = later ? py::str(later.get_type().attr("__name__")).cast<std::string>() : "";
        const std::string msg = "put-back failed after an earlier error: " + kind + ": " + text;
        ctx.log(Level::Error, msg, scrub);
        // Only a distinct earlier exception gets the note; the same object would be noted on
        // itself.
        if (first && later && !later.is(first)) {
            py::object exc = py::reinterpret_borrow<py::object>(first);
            // Attaching a note depends on `add_note`, so exceptions without it get only the
            // attribute.
            if (py::hasattr(exc, "add_note")) exc.attr("add_note")(from_utf8(scrub(msg)));
            exc.attr("__put_back_error__") = later;
        }
    });
    PyErr_Clear();
}

}  // namespace common
