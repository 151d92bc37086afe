#include "driver.hpp"

namespace dvcs {

void add_submodule_update_methods(PyClassBuilder& cls) { (void)cls; }

}  // namespace dvcs
