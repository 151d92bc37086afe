// filter_file_data and count_summary: the host's path filter over file records, and their sums.
#include "linetally.hpp"
#include "records.hpp"

namespace linetally {
namespace {

// A new FilterPathUtil is built on each call from the instance's _task_params and _is_metric. The
// result is a new dict that holds only the kept paths, in file_data's order, and every decision is
// logged at info.
py::dict filter_file_data(py::object self, py::object file_data) {
    py::dict kept;
    py::object filter = module().attr("FilterPathUtil")(self.attr("_task_params"),
                                                        py::arg("is_metric") = self.attr("_is_metric"));
    py::object should_filter = filter.attr("should_filter_path");
    for (py::handle item : file_data.attr("items")()) {
        py::object path = item[py::int_(0)], record = item[py::int_(1)];
        // A true result from should_filter_path means the path is excluded.
        if (common::truthy(should_filter(path))) {
            log(common::Level::Info, common::py_format("X exclude file: %s", py::make_tuple(path)));
        } else {
            log(common::Level::Info, common::py_format("! include file: %s", py::make_tuple(path)));
            kept[path] = record;
        }
    }
    return kept;
}

py::dict count_summary(py::object self, py::object file_data, py::object filter_flag) {
    // Only True itself filters: 1 or a non-empty text does not.
    if (filter_flag.ptr() == Py_True) file_data = self.attr("filter_file_data")(file_data);
    // The 13 key names are interned on the first call and kept in this static table for all later
    // calls.
    static PyObject* keys[13] = {};
    if (!keys[0])
        for (int k = 0; k < 13; ++k) keys[k] = common::interned(kSummedKeys[k]);
    // The sums start as Python ints and grow by in-place +, so each record value only has to
    // support addition. A record missing any of the 13 keys raises from the lookup below.
    py::object sums[13];
    for (auto& s : sums) s = py::int_(0);
    Py_ssize_t files = 0;
    for (py::handle item : file_data.attr("items")()) {
        py::object record = item[py::int_(1)];
        // file_num counts the records left after filtering. An empty map gives file_num 0 and all
        // sums 0.
        ++files;
        for (int k = 0; k < 13; ++k) {
            py::object value = record[py::handle(keys[k])];
            PyObject* sum = PyNumber_InPlaceAdd(sums[k].ptr(), value.ptr());
            if (!sum) throw py::error_already_set();
            sums[k] = py::reinterpret_steal<py::object>(sum);
        }
    }
    // The summary keys come out in a fixed order: file_num first, then kSummedKeys.
    py::dict summary;
    summary["file_num"] = py::int_(files);
    for (int k = 0; k < 13; ++k) summary[py::handle(keys[k])] = sums[k];
    return summary;
}

}  // namespace

void add_filter_methods(common::PyClassBuilder& cls) {
    cls.method("filter_file_data", &filter_file_data, py::arg("file_data"),
               "The file records whose paths the host's path filter keeps.");
}

void add_count_summary(common::PyClassBuilder& cls) {
    cls.method("count_summary", &count_summary, py::arg("file_data"), py::arg("filter_flag") = false,
               "The sums of a map of file records: file_num, the line counts and the change counters.\n"
               "\n"
               "filter_flag=True (True itself) first drops the paths the host's path filter excludes.");
}

}  // namespace linetally
