// The language names cloc accepts, in the form they go onto its command line.
#pragma once

#include <array>
#include <string_view>

namespace linetally {

extern const std::array<std::string_view, 242> kClocLanguages;

}  // namespace linetally
