#include "driver.hpp"

namespace dvcs {

void add_checkout_methods(PyClassBuilder& cls) { (void)cls; }

}  // namespace dvcs
