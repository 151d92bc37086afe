#include "driver.hpp"

namespace dvcs {

void add_reset_methods(PyClassBuilder& cls) { (void)cls; }

}  // namespace dvcs
