#include "driver.hpp"

namespace dvcs {

void add_lfs_methods(PyClassBuilder& cls) { (void)cls; }

}  // namespace dvcs
