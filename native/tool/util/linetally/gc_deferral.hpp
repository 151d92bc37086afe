// Building many records at once without the collector walking them over and over.
//
// Every record holds two new lists, so each is a tracked container, and the collections that a
// build of 100k records triggers would traverse all the records made so far, again and again. The
// containers are built untracked and tracked again, all of them, when the build ends (or fails):
// the collector then sees them as it sees any new objects. Strong references keep each one alive
// until it is tracked again.
#pragma once

#include <Python.h>

#include <vector>

namespace linetally {

class GcDeferral {
public:
    GcDeferral() = default;
    GcDeferral(const GcDeferral&) = delete;
    GcDeferral& operator=(const GcDeferral&) = delete;
    ~GcDeferral() {
        for (PyObject* o : held_) {
            if (!PyObject_GC_IsTracked(o)) PyObject_GC_Track(o);
            Py_DECREF(o);
        }
    }
    void reserve(size_t n) { held_.reserve(n); }
    // Call once the container is complete: a later insertion of a container would track it again.
    void hold(PyObject* o) {
        if (!PyObject_GC_IsTracked(o)) return;
        Py_INCREF(o);
        PyObject_GC_UnTrack(o);
        held_.push_back(o);
    }

private:
    std::vector<PyObject*> held_;
};

}  // namespace linetally
