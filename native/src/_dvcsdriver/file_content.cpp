#include "driver.hpp"

namespace dvcs {

void add_file_content_methods(PyClassBuilder& cls) { (void)cls; }

}  // namespace dvcs
