#include "driver.hpp"

namespace dvcs {

void add_status_methods(PyClassBuilder& cls) { (void)cls; }

}  // namespace dvcs
