// Readers of the XML that "svn propget svn:externals -R --xml" and "svn info --xml" print, with
// expat (no DOCTYPE, no outside entity). Plain C++: text in, structs out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cvcs {

struct ExternalsProperty {
    std::string path;   // the directory that holds the definitions, as svn printed it
    std::string value;  // the property's text (a base64 one decoded)
};

struct InfoEntry {
    std::string path, revision, url, root;
};

// The svn:externals properties of a propget document (root "properties", its "target" children,
// their "property" children) in document order; empty text: none. False with `error` when the text
// is no well-formed document or has another root.
bool read_externals_xml(std::string_view xml, std::vector<ExternalsProperty>& out, std::string& error);

// The first entry of an info document (root "info"): its url, and the root of its repository, each
// from the first such element inside the entry. False with `error` when the text is no well-formed
// document or holds no entry.
bool read_info_xml(std::string_view xml, InfoEntry& out, std::string& error);

}  // namespace cvcs
