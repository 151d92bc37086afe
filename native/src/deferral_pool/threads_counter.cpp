// _ThreadsCounter: counts running executors, holds the dispatcher back at the limit, and, when a
// maximum is given, moves the limit by one step after each batch of completions.
#include "pool.hpp"
#include "../../common/pyclass.hpp"
#include "../../common/text.hpp"

namespace deferral_pool {

namespace {

// Every step takes the re-entrant counter_lock itself, also when plus_one or minus_one call it.
py::object locked(py::handle self, py::object (*step)(py::handle)) {
    // counter_lock is an RLock, so the same thread may take it again. plus_one holds it,
    // __running_count_plus_one__ takes it through locked, and __update_running_count__ takes it
    // through update: three levels deep, without deadlock.
    Held held(self.attr("counter_lock"));
    return step(self);
}

py::object update(py::handle self, const char* field, py::object value) {
    Held held(self.attr("counter_lock"));
    self.attr(field) = value;
    return value;
}

// Python's sum(): float (or int) addition in list order, starting from 0.
py::object sum_of(py::handle durations) {
    // Starting from int 0, an empty list sums to 0 and int durations stay int.
    py::object total = py::int_(0);
    for (py::handle d : durations) total = total + py::reinterpret_borrow<py::object>(d);
    return total;
}

void print_batch(py::handle self, py::handle durations, const py::object& total) {
    auto text = [](const char* fmt, py::handle value) { return common::py_format(fmt, py::make_tuple(value)); };
    // print of one tuple shows the tuple's repr, e.g. ('sum(durations): 3.2', 'len(durations): 5',
    // ...).
    py::tuple line = py::make_tuple(text("sum(durations): %s", total),
                                    text("len(durations): %s", py::int_(py::len(durations))),
                                    text("running_count: %s", self.attr("running_count")),
                                    text("cursor_size: %s", self.attr("cursor_size")));
    // The builtin print, not a write to sys.stdout: without a stdout it writes nothing rather than fail
    // the completion half-way.
    py::module_::import("builtins").attr("print")(line);
}

}  // namespace

void add_threads_counter(py::module_ m) {
    common::PyClassBuilder cls(m, "_ThreadsCounter", py::module_::import("builtins").attr("object"),
                               "Concurrency limit of a pool: admission, completion and adaptation.");
    cls.method(
        "__init__",
        [m](py::object self, py::object min_size, py::object max_size, py::object thread_duration, py::object debug) {
            py::module_ threading = m.attr("threading");
            self.attr("debug") = debug;
            self.attr("min_size") = min_size;
            self.attr("max_size") = max_size;
            self.attr("thread_duration") = thread_duration;
            // cursor_size is the current limit; it starts at min_size and stays there when
            // max_size is None.
            self.attr("cursor_size") = min_size;
            self.attr("running_count") = 0;
            self.attr("durations") = py::list();
            self.attr("completed_count") = 0;
            self.attr("counter_lock") = threading.attr("RLock")();
            // The Condition shares counter_lock, and waiting on it releases every level of the
            // RLock, so minus_one can get in while plus_one waits.
            self.attr("event") = threading.attr("Condition")(self.attr("counter_lock"));
        },
        py::arg("min_size"), py::arg("max_size") = py::none(), py::arg("thread_duration") = 1,
        py::arg("debug") = false);

    cls.method(
        "plus_one",
        [](py::object self) {
            Held held(self.attr("counter_lock"));
            py::object running = self.attr("__running_count_plus_one__")();
            // The test uses the count after the increment. With cursor_size 5, a count going from
            // 3 to 4 gives 5 > 5, which is false, and the executor starts; going from 4 to 5 gives
            // 6 > 5, so the dispatcher waits.
            if (running + py::int_(1) > field(self, "cursor_size")) {
                // One completion is enough; the values are not tested again afterwards.
                py::object noted = self.attr("completed_count");
                py::object event = self.attr("event");
                while (field(self, "completed_count").equal(noted)) event.attr("wait")();
            }
            return self.attr("running_count");
        },
        "Counts the executor about to start; waits for a completion while the limit is reached.");

    cls.method(
        "minus_one",
        [](py::object self, py::object duration) {
            Held held(self.attr("counter_lock"));
            // The count is decremented under the same lock plus_one waits on, and notify_all wakes
            // that waiter.
            self.attr("__running_count_minus_one__")();
            self.attr("completed_count") = field(self, "completed_count") + py::int_(1);
            self.attr("event").attr("notify_all")();
            // Without max_size no durations are kept and the limit never moves.
            if (self.attr("max_size").is_none()) return self.attr("running_count");

            py::object durations = self.attr("durations");
            durations.attr("append")(duration);
            // A batch is as many completions as the current limit. With cursor_size 5 and
            // thread_duration 1, five durations summing 3.2 are under 5 * 1, so the limit grows to
            // 6; summing 7.0, they shrink it to 4.
            if (py::int_(py::len(durations)) >= field(self, "cursor_size")) {
                py::object total = sum_of(durations);
                if (common::truthy(self.attr("debug"))) print_batch(self, durations, total);
                // The list is cleared before the limit moves, so the next batch is measured
                // against the new size.
                durations.attr("clear")();
                if (total < field(self, "cursor_size") * field(self, "thread_duration"))
                    self.attr("__cursor_size_plus_one__")();
                else
                    self.attr("__cursor_size_minus_one__")();
            }
            return self.attr("running_count");
        },
        py::arg("duration"), "Counts one completion and adapts the limit at the end of each batch.");

    cls.method(
        "__update_cursor_size__",
        [](py::object self, py::object cursor_size) { return update(self, "cursor_size", cursor_size); },
        py::arg("cursor_size"));
    cls.method("__cursor_size_plus_one__", [](py::object self) {
        return locked(self, [](py::handle s) -> py::object {
            py::object next = field(s, "cursor_size") + py::int_(1);
            // Growth stops at max_size: at cursor_size 8 with max_size 8, next is 9 and nothing
            // changes.
            if (next <= field(s, "max_size")) s.attr("__update_cursor_size__")(next);
            return s.attr("cursor_size");
        });
    });
    cls.method("__cursor_size_minus_one__", [](py::object self) {
        return locked(self, [](py::handle s) -> py::object {
            py::object next = field(s, "cursor_size") - py::int_(1);
            // Shrinking stops at min_size in the same way, so the limit stays between min_size and
            // max_size.
            if (next >= field(s, "min_size")) s.attr("__update_cursor_size__")(next);
            return s.attr("cursor_size");
        });
    });
    cls.method(
        "__update_running_count__",
        [](py::object self, py::object running_count) { return update(self, "running_count", running_count); },
        py::arg("running_count"));
    cls.method("__running_count_plus_one__", [](py::object self) {
        return locked(self, [](py::handle s) -> py::object {
            // running_count is read and written inside one lock, so concurrent plus_one and
            // minus_one calls cannot lose an update.
            return s.attr("__update_running_count__")(field(s, "running_count") + py::int_(1));
        });
    });
    cls.method("__running_count_minus_one__", [](py::object self) {
        return locked(self, [](py::handle s) -> py::object {
            return s.attr("__update_running_count__")(field(s, "running_count") - py::int_(1));
        });
    });
    cls.finish();
}

}  // namespace deferral_pool
