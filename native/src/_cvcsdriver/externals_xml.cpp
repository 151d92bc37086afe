/*
 * Reads the XML that svn propget --xml and svn info --xml print, using expat through one small
 * driver. The driver keeps a stack with the direct text of each open element, so a handler sees
 * the element's depth as the stack size and gets its own text at its end. Each reader passes start
 * and end lambdas that keep depth flags in local state, and a document with a DOCTYPE is refused.
 */
#include "externals_xml.hpp"

#include <expat.h>

#include <cstring>
#include <functional>
#include <new>

namespace cvcs {
namespace {

// Expat's attribute array alternates names and values and ends with a null name; a missing
// attribute gives null, which callers turn into "".
const char* attribute(const char** atts, const char* name) {
    for (size_t i = 0; atts[i]; i += 2)
        if (std::strcmp(atts[i], name) == 0) return atts[i + 1];
    return nullptr;
}

// Collects six bits per alphabet character and emits a byte once eight are held; padding and line
// ends are skipped. Example: "QQ==" gives 16, then 16<<6|16 = 1040 with 12 bits, so 1040>>4 = 65,
// the byte 'A'; the four leftover bits are dropped.
std::string decode_base64(const std::string& in) {
    std::string out;
    unsigned value = 0;
    int bits = 0;
    for (const char c : in) {
        int d;
        if (c >= 'A' && c <= 'Z') d = c - 'A';
        else if (c >= 'a' && c <= 'z') d = c - 'a' + 26;
        else if (c >= '0' && c <= '9') d = c - '0' + 52;
        else if (c == '+') d = 62;
        else if (c == '/') d = 63;
        else continue;  // line ends, padding
        value = (value << 6) | static_cast<unsigned>(d);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((value >> bits) & 0xff);
        }
    }
    return out;
}

// One parse: element start and end with the element's own text (direct text only) and its depth.
struct Handlers {
    std::function<void(const std::string&, const char**, int)> start;
    std::function<void(const std::string&, std::string&, int)> end;
};

// `texts` holds one string per open element, innermost last; `doctype` records that a DOCTYPE
// stopped the parse.
struct Parse {
    XML_Parser parser = nullptr;
    Handlers* h = nullptr;
    std::vector<std::string> texts;
    bool doctype = false;
};

void XMLCALL on_start(void* data, const char* name, const char** atts) {
    auto* p = static_cast<Parse*>(data);
    p->texts.emplace_back();
    p->h->start(name, atts, static_cast<int>(p->texts.size()));
}

void XMLCALL on_end(void* data, const char* name) {
    auto* p = static_cast<Parse*>(data);
    p->h->end(name, p->texts.back(), static_cast<int>(p->texts.size()));
    p->texts.pop_back();
}

void XMLCALL on_text(void* data, const char* s, int len) {
    auto* p = static_cast<Parse*>(data);
    // Text while no element is open has no stack entry and is dropped.
    if (!p->texts.empty()) p->texts.back().append(s, static_cast<size_t>(len));
}

void XMLCALL on_doctype(void* data, const char*, const char*, const char*, int) {
    auto* p = static_cast<Parse*>(data);
    p->doctype = true;
    // Stopping without resume makes XML_Parse fail, and parse then reports the DOCTYPE instead of
    // expat's abort message.
    XML_StopParser(p->parser, XML_FALSE);
}

bool parse(std::string_view xml, Handlers& h, std::string& error) {
    Parse p;
    p.h = &h;
    p.parser = XML_ParserCreate("utf-8");
    if (!p.parser) throw std::bad_alloc();
    XML_SetUserData(p.parser, &p);
    XML_SetElementHandler(p.parser, on_start, on_end);
    XML_SetCharacterDataHandler(p.parser, on_text);
    XML_SetStartDoctypeDeclHandler(p.parser, on_doctype);
    XML_SetParamEntityParsing(p.parser, XML_PARAM_ENTITY_PARSING_NEVER);
    // The whole text goes in one call marked final, so a truncated document fails here.
    const bool ok = XML_Parse(p.parser, xml.data(), static_cast<int>(xml.size()), XML_TRUE) == XML_STATUS_OK;
    if (!ok) {
        error = p.doctype ? "DOCTYPE is not allowed" : XML_ErrorString(XML_GetErrorCode(p.parser));
        error += ": line " + std::to_string(XML_GetCurrentLineNumber(p.parser)) + ", column " +
                 std::to_string(XML_GetCurrentColumnNumber(p.parser));
    }
    XML_ParserFree(p.parser);
    return ok;
}

}  // namespace

bool read_externals_xml(std::string_view xml, std::vector<ExternalsProperty>& out, std::string& error) {
    // Whitespace-only output is success with no properties, without parsing.
    if (xml.find_first_not_of(" \t\r\n") == std::string_view::npos) return true;
    std::string path;
    bool root_ok = false, in_target = false, counted = false, base64 = false;
    Handlers h;
    h.start = [&](const std::string& name, const char** atts, int depth) {
        if (depth == 1) {
            root_ok = name == "properties";
        } else if (depth == 2) {
            in_target = root_ok && name == "target";
            const char* p = attribute(atts, "path");
            // The path is taken from every second-level element, but `in_target` decides whether
            // its properties count.
            path = p ? p : "";
        } else if (depth == 3 && in_target && name == "property") {
            // Only the property asked for: another one's text is no definition.
            const char* n = attribute(atts, "name");
            const char* enc = attribute(atts, "encoding");
            counted = n && std::strcmp(n, "svn:externals") == 0;
            base64 = enc && std::strcmp(enc, "base64") == 0;
        }
    };
    h.end = [&](const std::string& name, std::string& text, int depth) {
        // On any later failure the list is cleared below, so a caller never gets part of a
        // document.
        if (depth == 3 && counted) out.push_back({path, base64 ? decode_base64(text) : std::move(text)});
        if (depth == 3) counted = false;
        if (depth == 2) in_target = false;
        (void)name;
    };
    if (parse(xml, h, error)) {
        if (root_ok) return true;
        error = "no svn propget document";
    }
    out.clear();
    return false;
}

// `url` and `root` keep whatever `out` held when the first entry lacks them; after a good parse
// only a missing entry is an error.
bool read_info_xml(std::string_view xml, InfoEntry& out, std::string& error) {
    // The parts are read inside the first entry only, each from its first element.
    bool root_ok = false, in_entry = false, in_repository = false, repository_seen = false, have_url = false,
         have_root = false;
    int entries = 0;
    Handlers h;
    h.start = [&](const std::string& name, const char** atts, int depth) {
        if (depth == 1) root_ok = name == "info";
        if (depth == 2 && root_ok && name == "entry" && ++entries == 1) {
            in_entry = true;
            const char* p = attribute(atts, "path");
            const char* r = attribute(atts, "revision");
            out.path = p ? p : "";
            out.revision = r ? r : "";
        }
        if (depth == 3 && in_entry && name == "repository" && !repository_seen) in_repository = repository_seen = true;
    };
    h.end = [&](const std::string& name, std::string& text, int depth) {
        if (!in_entry) return;
        if (depth == 3 && name == "url" && !have_url) {
            out.url = std::move(text);
            have_url = true;
        }
        if (depth == 4 && in_repository && name == "root" && !have_root) {
            out.root = std::move(text);
            have_root = true;
        }
        if (depth == 3 && name == "repository") in_repository = false;
        // Once the first entry closes, later entries fail the ++entries == 1 test and are skipped.
        if (depth == 2) in_entry = false;
    };
    if (!parse(xml, h, error)) return false;
    if (entries == 0) {
        error = "no entry";
        return false;
    }
    return true;
}

}  // namespace cvcs
