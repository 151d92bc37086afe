#include "driver.hpp"

namespace dvcs {

void add_submodule_list_methods(PyClassBuilder& cls) { (void)cls; }

}  // namespace dvcs
