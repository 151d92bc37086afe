#include "driver.hpp"

namespace dvcs {

void add_revision_query_methods(PyClassBuilder& cls) { (void)cls; }

}  // namespace dvcs
