// The XML property-list reader against plistlib: where it answers, plistlib reads the same bytes to the
// same values of the same types; bytes plistlib refuses the reader must leave to it.
#include "fuzz_support.hpp"
#include "plist_check.hpp"
#include "tool/util/plistscan/plist_document.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (plist::detect_format(bytes) != plist::Format::Xml) return 0;  // plistlib takes another reader
    fuzz::check_plist(bytes);
    return 0;
}
