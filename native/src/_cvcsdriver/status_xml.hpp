// Reads the unversioned entries out of the XML of "svn status --xml" with expat. svn writes a line
// end, carriage return or tab inside a name as a character reference, so every name comes out whole;
// a name with another control character is written raw and makes the document unreadable, never a
// shorter name. A DOCTYPE is refused: svn never writes one. Plain C++.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace cvcs {

// Fed the document piece by piece as svn writes it; the "path" of every entry whose status item is
// "unversioned" (root "status", children "target", their "entry" children, each with one
// "wc-status"), in document order.
class UnversionedReader {
public:
    UnversionedReader();
    ~UnversionedReader();
    UnversionedReader(const UnversionedReader&) = delete;
    UnversionedReader& operator=(const UnversionedReader&) = delete;

    void feed(std::string_view text);
    // The paths, or false with `error` filled ("<expat's text>: line L, column C") when the text is no
    // well-formed document of that root.
    bool finish(std::vector<std::string>& paths, std::string& error);

    struct State;  // the parser and what it has read (status_xml.cpp)

private:
    std::unique_ptr<State> state_;
};

}  // namespace cvcs
