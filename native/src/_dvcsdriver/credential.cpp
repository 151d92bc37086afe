#include "driver.hpp"

namespace dvcs {

void add_credential_methods(PyClassBuilder& cls) { (void)cls; }

}  // namespace dvcs
