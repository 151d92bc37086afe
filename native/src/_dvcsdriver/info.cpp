#include "driver.hpp"

namespace dvcs {

void add_info_methods(PyClassBuilder& cls) { (void)cls; }

}  // namespace dvcs
