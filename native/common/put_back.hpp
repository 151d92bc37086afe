// A step that puts something back (a URL, a setting) after the work before it, whether that work
// succeeded or raised.
#pragma once

#include <pybind11/pybind11.h>

#include <optional>
#include <type_traits>
#include <utility>

namespace common {
namespace py = pybind11;

// Runs work(), then always put_back(). An exception of put_back() takes the place of work()'s, with
// work()'s exception kept as its __context__ so that the first failure still shows in a traceback.
template <typename Work, typename PutBack>
auto with_put_back(Work&& work, PutBack&& put_back) -> decltype(work()) {
    if constexpr (std::is_void_v<decltype(work())>) {
        with_put_back([&] { work(); return 0; }, put_back);
    } else {
        std::optional<decltype(work())> result;
        try {
            result.emplace(work());
        } catch (py::error_already_set& first) {
            try {
                put_back();
            } catch (py::error_already_set& later) {
                if (later.value() && first.value() && !later.value().is(first.value()))
                    PyException_SetContext(later.value().ptr(), first.value().inc_ref().ptr());
                throw;
            }
            throw;
        } catch (...) {
            put_back();
            throw;
        }
        put_back();
        return std::move(*result);
    }
}

}  // namespace common
