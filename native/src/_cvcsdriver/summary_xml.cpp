#include "summary_xml.hpp"

#include <expat.h>

#include <cstring>

namespace cvcs {
namespace {

struct Reader {
    XML_Parser parser = nullptr;
    int depth = 0;             // of the element being read; the root is 1
    bool root_is_diff = false;
    bool in_paths = false;     // inside a "paths" child of the root
    bool in_path = false;      // inside a counted "path" element, before its first child
    bool path_text_done = false;
    std::string text, state;
    bool doctype = false;
    std::vector<SummaryPath>* out = nullptr;
};

// The tag as xml.etree names it: "{uri}local" for a namespaced name.
std::string tag(const char* name) {
    const char* sep = std::strchr(name, '}');
    return sep ? "{" + std::string(name) : std::string(name);
}

const char* attribute(const char** atts, const char* name) {
    for (size_t i = 0; atts[i]; i += 2)
        if (std::strcmp(atts[i], name) == 0) return atts[i + 1];
    return nullptr;
}

const char* state_of(const char* word) {
    if (!word) return nullptr;
    if (std::strcmp(word, "added") == 0) return "add";
    if (std::strcmp(word, "deleted") == 0) return "del";
    if (std::strcmp(word, "modified") == 0) return "mod";
    return nullptr;
}

void XMLCALL start(void* data, const char* name, const char** atts) {
    auto* r = static_cast<Reader*>(data);
    ++r->depth;
    if (r->in_path) r->path_text_done = true;  // element.text ends at the first child
    const std::string t = tag(name);
    if (r->depth == 1) {
        r->root_is_diff = t == "diff";
    } else if (r->depth == 2) {
        r->in_paths = r->root_is_diff && t == "paths";
    } else if (r->depth == 3 && r->in_paths && t == "path") {
        const char* kind = attribute(atts, "kind");
        if (kind && std::strcmp(kind, "file") == 0) {
            const char* word = attribute(atts, "item");
            if (word && std::strcmp(word, "none") == 0) word = attribute(atts, "props");
            const char* state = state_of(word);
            if (state) {
                r->in_path = true;
                r->path_text_done = false;
                r->text.clear();
                r->state = state;
            }
        }
    }
}

void XMLCALL end(void* data, const char*) {
    auto* r = static_cast<Reader*>(data);
    if (r->depth == 3 && r->in_path) {
        r->out->push_back({std::move(r->text), std::move(r->state)});
        r->text.clear();
        r->in_path = false;
    }
    if (r->depth == 2) r->in_paths = false;
    --r->depth;
}

void XMLCALL characters(void* data, const char* s, int len) {
    auto* r = static_cast<Reader*>(data);
    if (r->in_path && !r->path_text_done && r->depth == 3) r->text.append(s, static_cast<size_t>(len));
}

void XMLCALL doctype(void* data, const char*, const char*, const char*, int) {
    auto* r = static_cast<Reader*>(data);
    r->doctype = true;
    XML_StopParser(r->parser, XML_FALSE);
}

}  // namespace

bool read_summary_xml(std::string_view xml, std::vector<SummaryPath>& paths, SummaryError& error) {
    Reader r;
    r.out = &paths;
    // Namespace separator "}" as xml.etree uses; the document is UTF-8 whatever it declares, as
    // xml.etree parses a str.
    r.parser = XML_ParserCreateNS("utf-8", '}');
    if (!r.parser) throw std::bad_alloc();
    XML_SetUserData(r.parser, &r);
    XML_SetElementHandler(r.parser, start, end);
    XML_SetCharacterDataHandler(r.parser, characters);
    XML_SetStartDoctypeDeclHandler(r.parser, doctype);
    XML_SetParamEntityParsing(r.parser, XML_PARAM_ENTITY_PARSING_NEVER);
    const XML_Status status = XML_Parse(r.parser, xml.data(), static_cast<int>(xml.size()), XML_TRUE);
    bool ok = status == XML_STATUS_OK;
    if (!ok) {
        if (r.doctype) {
            error.code = 0;
            error.message = "DOCTYPE is not allowed";
        } else {
            error.code = static_cast<int>(XML_GetErrorCode(r.parser));
            error.message = XML_ErrorString(XML_GetErrorCode(r.parser));
        }
        error.line = static_cast<long>(XML_GetCurrentLineNumber(r.parser));
        error.column = static_cast<long>(XML_GetCurrentColumnNumber(r.parser));
        error.message += ": line " + std::to_string(error.line) + ", column " + std::to_string(error.column);
        paths.clear();
    } else if (!r.root_is_diff) {
        paths.clear();
    }
    XML_ParserFree(r.parser);
    return ok;
}

}  // namespace cvcs
