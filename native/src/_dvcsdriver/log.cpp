#include "driver.hpp"

namespace dvcs {

void add_log_methods(PyClassBuilder& cls) { (void)cls; }

}  // namespace dvcs
