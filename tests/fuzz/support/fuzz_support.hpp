// What every fuzz target shares: the embedded interpreter (started once, for targets that hold a reader
// against Python) and the failure report for a difference.
#pragma once

#include <pybind11/embed.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {
namespace py = pybind11;

// Starts the interpreter on first use; later calls are free. The GIL stays with the fuzzing thread.
void ensure_python();

// Aborts (a libFuzzer crash, so the input is saved) with both sides of a difference.
[[noreturn]] void differ(std::string_view what, const std::string& ours, const std::string& reference);

// The input cut at "\n" into lines without their terminator, as the runner hands them over.
std::vector<std::string_view> lines_of(const uint8_t* data, size_t size);

}  // namespace fuzz
