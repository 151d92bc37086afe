#include "driver.hpp"

namespace dvcs {

void add_commit_methods(PyClassBuilder& cls) { (void)cls; }

}  // namespace dvcs
