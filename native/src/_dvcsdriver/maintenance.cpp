#include "driver.hpp"

namespace dvcs {

void add_maintenance_methods(PyClassBuilder& cls) { (void)cls; }

}  // namespace dvcs
