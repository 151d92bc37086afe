#include "status_xml.hpp"

#include <expat.h>

#include <cstring>
#include <limits>
#include <new>

namespace cvcs {

struct UnversionedReader::State {
    XML_Parser parser = nullptr;
    int depth = 0;          // of the element being read; the root is 1
    bool root_is_status = false;
    bool in_target = false;
    bool in_entry = false;  // inside an "entry" of a target
    bool unversioned = false;
    std::string path;       // of the entry being read
    bool failed = false;
    std::string message;    // set when `failed`: the document is refused
    std::vector<std::string> paths;
};

namespace {

using State = UnversionedReader::State;

const char* attribute(const char** atts, const char* name) {
    for (size_t i = 0; atts[i]; i += 2)
        if (std::strcmp(atts[i], name) == 0) return atts[i + 1];
    return nullptr;
}

void XMLCALL start(void* data, const char* name, const char** atts) {
    auto* s = static_cast<State*>(data);
    ++s->depth;
    if (s->depth == 1) {
        s->root_is_status = std::strcmp(name, "status") == 0;
    } else if (s->depth == 2) {
        s->in_target = s->root_is_status && std::strcmp(name, "target") == 0;
    } else if (s->depth == 3 && s->in_target && std::strcmp(name, "entry") == 0) {
        const char* path = attribute(atts, "path");
        s->in_entry = path != nullptr;
        s->unversioned = false;
        if (path) s->path = path;
    } else if (s->depth == 4 && s->in_entry && std::strcmp(name, "wc-status") == 0) {
        const char* item = attribute(atts, "item");
        s->unversioned = item && std::strcmp(item, "unversioned") == 0;
    }
}

void XMLCALL end(void* data, const char*) {
    auto* s = static_cast<State*>(data);
    if (s->depth == 3 && s->in_entry) {
        if (s->unversioned) s->paths.push_back(std::move(s->path));
        s->path.clear();
        s->in_entry = s->unversioned = false;
    }
    if (s->depth == 2) s->in_target = false;
    --s->depth;
}

void XMLCALL doctype(void* data, const char*, const char*, const char*, int) {
    auto* s = static_cast<State*>(data);
    s->failed = true;
    s->message = "DOCTYPE is not allowed";
    XML_StopParser(s->parser, XML_FALSE);
}

void fail_with_position(State& s, std::string message) {
    s.failed = true;
    s.message = std::move(message) + ": line " + std::to_string(XML_GetCurrentLineNumber(s.parser)) + ", column " +
                std::to_string(XML_GetCurrentColumnNumber(s.parser));
}

void parse(State& s, std::string_view text, bool last) {
    if (s.failed) return;
    constexpr size_t most = static_cast<size_t>(std::numeric_limits<int>::max());
    do {
        const size_t n = text.size() < most ? text.size() : most;
        const bool final_piece = last && n == text.size();
        if (XML_Parse(s.parser, text.data(), static_cast<int>(n), final_piece ? XML_TRUE : XML_FALSE) !=
            XML_STATUS_OK) {
            if (!s.failed) fail_with_position(s, XML_ErrorString(XML_GetErrorCode(s.parser)));
            else fail_with_position(s, s.message);
            return;
        }
        text.remove_prefix(n);
    } while (!text.empty());
}

}  // namespace

UnversionedReader::UnversionedReader() : state_(new State) {
    // The document is UTF-8 whatever it declares.
    state_->parser = XML_ParserCreate("UTF-8");
    if (!state_->parser) throw std::bad_alloc();
    XML_SetUserData(state_->parser, state_.get());
    XML_SetElementHandler(state_->parser, start, end);
    XML_SetStartDoctypeDeclHandler(state_->parser, doctype);
    XML_SetParamEntityParsing(state_->parser, XML_PARAM_ENTITY_PARSING_NEVER);
}

UnversionedReader::~UnversionedReader() { XML_ParserFree(state_->parser); }

void UnversionedReader::feed(std::string_view text) { parse(*state_, text, false); }

bool UnversionedReader::finish(std::vector<std::string>& paths, std::string& error) {
    State& s = *state_;
    parse(s, {}, true);
    if (!s.failed && !s.root_is_status) {
        s.failed = true;
        s.message = "no svn status document";
    }
    if (s.failed) {
        error = s.message;
        paths.clear();
        return false;
    }
    paths = std::move(s.paths);
    return true;
}

}  // namespace cvcs
