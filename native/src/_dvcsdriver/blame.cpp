#include "driver.hpp"

namespace dvcs {

void add_blame_methods(PyClassBuilder& cls) { (void)cls; }

}  // namespace dvcs
