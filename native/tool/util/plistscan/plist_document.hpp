// A property list read into plain structs, the way Python's plistlib reads it.
//
// The readers answer only when they are sure to give what plistlib gives: on anything unusual (an
// encoding other than UTF-8, entities, values outside 64 bits, malformed input) they return nothing and
// the caller hands the file to plistlib itself, which then gives its own result or its own error.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plist {

enum class Kind : uint8_t {
    Null,     // binary 0x00: None
    Bool,
    Int,
    Real,
    Date,      // binary: seconds since 2001-01-01 in `real`
    XmlDate,   // XML: year, month, ... in `parts` (as many as the text gives)
    Data,      // bytes in `text`
    Base64,    // XML <data>: the undecoded text in `text`
    String,    // UTF-8 in `text`
    Uid,
    Array,     // `items`
    Dict,      // `keys` and `items`, in the order plistlib assigns them (a repeated key included)
};

struct Node {
    Kind kind = Kind::Null;
    bool flag = false;
    int64_t integer = 0;
    double real = 0;
    std::string text;
    std::vector<int64_t> parts;
    std::vector<std::string> keys;
    std::vector<uint32_t> items;  // node indices; a binary list may hold shared and cyclic references
};

struct Document {
    std::vector<Node> nodes;
    int64_t root = -1;  // -1: plistlib's root None (an XML list without any value)
};

// Which reader plistlib picks for these bytes (from the first 32 bytes, as plistlib looks).
enum class Format { Xml, Binary, Other };
Format detect_format(std::string_view data);

// Thrown by a reader where plistlib decides: an error of its own, or a form the reader does not take.
struct Defer {};

// Runs one reader over the bytes; nothing when it defers or fails in any way, so that plistlib gives
// the result or the error.
template <typename Reader>
std::optional<Document> read_or_defer(std::string_view data) {
    try {
        return Reader(data).run();
    } catch (const Defer&) {
        return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// XML property list in UTF-8; nothing when plistlib must decide.
std::optional<Document> read_xml(std::string_view data);
// Binary property list ("bplist00"); nothing when plistlib must decide.
std::optional<Document> read_binary(std::string_view data);

}  // namespace plist
