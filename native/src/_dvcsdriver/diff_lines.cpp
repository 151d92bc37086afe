#include "driver.hpp"

namespace dvcs {

void add_diff_lines_methods(PyClassBuilder& cls) { (void)cls; }

}  // namespace dvcs
