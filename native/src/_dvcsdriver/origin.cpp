#include "driver.hpp"

namespace dvcs {

void add_origin_methods(PyClassBuilder& cls) { (void)cls; }

}  // namespace dvcs
