// The error set on this thread as one exception object: taken out, put back, or chained under a later
// error, through the public calls of the running CPython (3.12 keeps the error as one object; before,
// as a type, value and traceback to be normalised).
#pragma once

#include <Python.h>

namespace common {

// Takes the error set on this thread out as a new reference to its exception, normalised and carrying
// its traceback; null when none is set. The error is cleared.
PyObject* take_raised() noexcept;

// Sets `exc` (a reference it takes over) as this thread's error; nothing when null.
void restore_raised(PyObject* exc) noexcept;

// When an error is set, `earlier` (taken over) becomes its __context__, as for an exception raised
// while handling `earlier`; when none is, `earlier` is set again. Nothing when `earlier` is null.
void chain_raised(PyObject* earlier) noexcept;

}  // namespace common
