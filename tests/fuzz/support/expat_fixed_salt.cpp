// expat salts each parser's hash tables with fresh random bytes; the order of its name comparisons, which
// the fuzzer records to steer mutations, then changes from run to run. Linked (with
// -Wl,--wrap=XML_ParserCreate) into the targets whose readers make their parsers so, it gives each
// parser a fixed salt, so fixed runs repeat.
#include <expat.h>

extern "C" XML_Parser __real_XML_ParserCreate(const XML_Char* encoding);
extern "C" XML_Parser __wrap_XML_ParserCreate(const XML_Char* encoding) {
    XML_Parser parser = __real_XML_ParserCreate(encoding);
    if (parser) XML_SetHashSalt(parser, 1);
    return parser;
}
