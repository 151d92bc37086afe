// Reads the XML of "svn diff --summarize --xml" with expat, the parser behind xml.etree: the same
// documents are accepted and refused, with the same error text. A DOCTYPE is refused: svn never
// writes one, and no entity of a document is resolved from outside. Plain C++.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cvcs {

struct SummaryPath {
    std::string path;   // the element's text
    std::string state;  // "add", "del" or "mod"
};

struct SummaryError {
    std::string message;  // "<expat's text>: line L, column C", as xml.etree.ElementTree.ParseError
    int code = 0;
    long line = 0, column = 0;
};

// The file entries of a summary document (root "diff", children "paths", their "path" children with
// kind "file"), in document order; an empty list for another root. False with `error` filled when
// the text is no well-formed XML document.
bool read_summary_xml(std::string_view xml, std::vector<SummaryPath>& paths, SummaryError& error);

}  // namespace cvcs
