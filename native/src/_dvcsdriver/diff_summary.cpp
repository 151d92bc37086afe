#include "driver.hpp"

namespace dvcs {

void add_diff_summary_methods(PyClassBuilder& cls) { (void)cls; }

}  // namespace dvcs
