// The binary property-list reader against plistlib: every input is a "bplist00" list (the magic is
// put in front where the mutation lost it), read as the XML target reads its inputs.
#include "fuzz_support.hpp"
#include "plist_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (bytes.compare(0, 8, "bplist00") != 0) bytes.insert(0, "bplist00");
    fuzz::check_plist(bytes);
    return 0;
}
