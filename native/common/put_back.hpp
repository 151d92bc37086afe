// A step that puts something back (a URL, a setting) after the work before it, whether that work
// succeeded or raised. The first error wins: when the work raised, a failing put-back is logged and
// noted on the work's exception, never raised in its place.
#pragma once

#include <pybind11/pybind11.h>

#include <optional>
#include <type_traits>
#include <utility>

#include "module_context.hpp"
#include "scrub.hpp"

namespace common {
namespace py = pybind11;

// Logs the put-back failure being handled (scrubbed) and records it on `first`: as a note ("put-back
// failed: ...") and as the attribute __put_back_error__. Call inside the catch of the put-back.
void chain_put_back_failure(const ModuleContext& ctx, const Scrub& scrub, py::handle first) noexcept;

// Runs work(), then always put_back(). When work() raised, that exception is the one that leaves;
// when only put_back() raised, its exception leaves.
template <typename Work, typename PutBack>
auto with_put_back(const ModuleContext& ctx, const Scrub& scrub, Work&& work, PutBack&& put_back)
    -> decltype(work()) {
    if constexpr (std::is_void_v<decltype(work())>) {
        with_put_back(ctx, scrub, [&] { work(); return 0; }, put_back);
    } else {
        std::optional<decltype(work())> result;
        try {
            result.emplace(work());
        } catch (py::error_already_set& first) {
            try {
                put_back();
            } catch (...) {
                chain_put_back_failure(ctx, scrub, first.value());
            }
            throw;
        } catch (...) {
            try {
                put_back();
            } catch (...) {
                chain_put_back_failure(ctx, scrub, py::handle());
            }
            throw;
        }
        put_back();
        return std::move(*result);
    }
}

}  // namespace common
