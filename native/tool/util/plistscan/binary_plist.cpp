// Binary property lists ("bplist00"), read as plistlib reads them: trailer, offset table, then the
// objects from the top one down, each object read once (a reference read again is the same object,
// so shared and cyclic references come out as plistlib builds them).
#include "../../../common/utf8.hpp"
#include "plist_document.hpp"

#include <cstring>

namespace plist {
namespace {

constexpr int kMaxDepth = 200;  // plistlib recurses; deeper lists are left to it (and its recursion limit)

class Reader {
public:
    explicit Reader(std::string_view data) : s_(data) {}

    // The last 32 bytes are the trailer: byte 6 is the offset width, byte 7 the reference width,
    // then three big-endian 8-byte fields give the object count, the top object's index and the
    // offset table's position.
    Document run() {
        if (s_.size() < 32) throw Defer{};
        const std::string_view trailer = s_.substr(s_.size() - 32);
        offset_size_ = static_cast<uint8_t>(trailer[6]);
        ref_size_ = static_cast<uint8_t>(trailer[7]);
        const uint64_t count = be(trailer.substr(8, 8));
        const uint64_t top = be(trailer.substr(16, 8));
        const uint64_t table = be(trailer.substr(24, 8));
        if (offset_size_ == 0 || offset_size_ > 8 || ref_size_ == 0 || ref_size_ > 8) throw Defer{};
        // The offset table must fit in the file, and dividing avoids an overflowing product: a
        // 100-byte file with the table at 60 and 2-byte offsets takes at most (100 - 60) / 2 = 20
        // objects.
        if (count > s_.size() || table > s_.size() || (s_.size() - table) / offset_size_ < count) throw Defer{};
        offsets_.resize(count);
        // An offset that points outside the file is not caught here; it is caught when bytes()
        // reads the object's marker.
        for (uint64_t i = 0; i < count; ++i) offsets_[i] = be(s_.substr(table + i * offset_size_, offset_size_));
        // A -1 in node_of_ marks an object that has not been read yet.
        node_of_.assign(count, -1);
        doc_.root = object(top, 0);
        return std::move(doc_);
    }

private:
    // Big-endian unsigned value of at most 8 bytes: the bytes 01 2C give 300, and an empty view
    // gives 0.
    static uint64_t be(std::string_view b) {
        uint64_t v = 0;
        for (unsigned char c : b) v = (v << 8) | c;
        return v;
    }
    std::string_view bytes(uint64_t at, uint64_t n) const {
        // The check is written as n > size - at so that at + n cannot overflow.
        if (at > s_.size() || n > s_.size() - at) throw Defer{};
        return s_.substr(at, n);
    }
    // A size in the low nibble, or (0xF) in the integer object that follows.
    uint64_t size(uint64_t& at, unsigned low) const {
        if (low != 0xF) return low;
        // With 0xF the length follows as an int object whose marker's low two bits m give a width
        // of 2^m bytes: a marker 0x11 followed by 01 2C gives 300 and moves at past those 3 bytes.
        const unsigned m = static_cast<unsigned char>(bytes(at, 1)[0]) & 0x3;
        const uint64_t width = 1u << m;
        const uint64_t v = be(bytes(at + 1, width));
        at += 1 + width;
        return v;
    }
    // Callers reach the node as doc_.nodes[n] each time rather than through a held reference,
    // since a later add, such as one in a recursive object() call, may reallocate the vector.
    uint32_t add(Kind kind) {
        doc_.nodes.emplace_back();
        doc_.nodes.back().kind = kind;
        return static_cast<uint32_t>(doc_.nodes.size() - 1);
    }
    std::vector<uint64_t> refs(uint64_t at, uint64_t n) const {
        // The refs are laid out back to back, each ref_size_ bytes wide, big-endian.
        const std::string_view b = bytes(at, n * ref_size_);  // n <= file size, so no overflow
        std::vector<uint64_t> out(n);
        for (uint64_t i = 0; i < n; ++i) out[i] = be(b.substr(i * ref_size_, ref_size_));
        return out;
    }

    uint32_t object(uint64_t ref, int depth) {
        if (ref >= offsets_.size()) throw Defer{};
        // A reference that was already read returns the same node index, which keeps shared and
        // cyclic references as one node.
        if (node_of_[ref] >= 0) return static_cast<uint32_t>(node_of_[ref]);
        if (depth > kMaxDepth) throw Defer{};
        uint64_t at = offsets_[ref];
        const unsigned token = static_cast<unsigned char>(bytes(at, 1)[0]);
        ++at;
        const unsigned high = token & 0xF0, low = token & 0x0F;
        uint32_t n;
        if (token == 0x00) {
            n = add(Kind::Null);
        } else if (token == 0x08 || token == 0x09) {
            n = add(Kind::Bool);
            doc_.nodes[n].flag = token == 0x09;
        } else if (token == 0x0F) {
            // A 0x0F marker yields a Data node with empty text.
            n = add(Kind::Data);
        } else if (high == 0x10) {
            if (low > 3) throw Defer{};  // 16 bytes and more: Python ints beyond 64 bits
            // The low nibble 0..3 selects 1, 2, 4 or 8 bytes: 8 bytes of FF give -1, while a
            // single FF byte gives 255.
            const std::string_view b = bytes(at, 1u << low);
            uint64_t v = be(b);
            n = add(Kind::Int);
            doc_.nodes[n].integer = static_cast<int64_t>(v);  // 8 bytes are signed, fewer unsigned
        } else if (token == 0x22 || token == 0x23 || token == 0x33) {
            // 0x22 is a 4-byte float, widened to double; 0x23 is an 8-byte double; 0x33 is a date
            // stored as an 8-byte double.
            const std::string_view b = bytes(at, token == 0x22 ? 4 : 8);
            double d;
            if (token == 0x22) {
                const uint32_t bits = static_cast<uint32_t>(be(b));
                float f;
                // memcpy moves the raw IEEE bits into the float without breaking aliasing rules.
                std::memcpy(&f, &bits, 4);
                d = f;
            } else {
                const uint64_t bits = be(b);
                std::memcpy(&d, &bits, 8);
            }
            n = add(token == 0x33 ? Kind::Date : Kind::Real);
            doc_.nodes[n].real = d;
        } else if (high == 0x40 || high == 0x50) {
            const uint64_t len = size(at, low);
            const std::string_view b = bytes(at, len);
            // Marker 0x4X is raw bytes and 0x5X is an ASCII string; any byte at 0x80 or above
            // defers to plistlib.
            if (high == 0x50)
                for (unsigned char c : b)
                    if (c >= 0x80) throw Defer{};
            n = add(high == 0x40 ? Kind::Data : Kind::String);
            doc_.nodes[n].text.assign(b);
        } else if (high == 0x60) {
            const uint64_t len = size(at, low);
            // With len capped at the file size, len * 2 cannot overflow.
            if (len > s_.size()) throw Defer{};
            const std::string_view b = bytes(at, len * 2);
            std::string text;
            text.reserve(len);
            for (uint64_t i = 0; i < len; ++i) {
                uint32_t u = static_cast<uint32_t>(be(b.substr(i * 2, 2)));
                // UTF-16BE surrogate pairs are combined: D83D followed by DE00 gives 0x10000 +
                // (0x3D << 10) + 0x200 = 0x1F600. A high surrogate with no partner, or a lone low
                // surrogate, defers.
                if (u >= 0xD800 && u <= 0xDBFF) {
                    if (++i >= len) throw Defer{};
                    const uint32_t lo = static_cast<uint32_t>(be(b.substr(i * 2, 2)));
                    if (lo < 0xDC00 || lo > 0xDFFF) throw Defer{};
                    u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
                } else if (u >= 0xDC00 && u <= 0xDFFF) {
                    throw Defer{};
                }
                common::utf8_append(text, u);
            }
            n = add(Kind::String);
            doc_.nodes[n].text = std::move(text);
        } else if (high == 0x80) {
            // A UID is stored in low + 1 bytes (1 to 8) and must fit in int64.
            if (low > 7) throw Defer{};
            const uint64_t v = be(bytes(at, low + 1u));
            if (v > static_cast<uint64_t>(INT64_MAX)) throw Defer{};
            n = add(Kind::Uid);
            doc_.nodes[n].integer = static_cast<int64_t>(v);
        } else if (high == 0xA0 || high == 0xD0) {
            const uint64_t count = size(at, low);
            // Capping count at the file size keeps count * ref_size_ from overflowing. A dict
            // stores all its key refs first, then all its value refs.
            if (count > s_.size()) throw Defer{};
            const std::vector<uint64_t> keys = high == 0xD0 ? refs(at, count) : std::vector<uint64_t>{};
            const std::vector<uint64_t> values = refs(high == 0xD0 ? at + count * ref_size_ : at, count);
            n = add(high == 0xA0 ? Kind::Array : Kind::Dict);
            node_of_[ref] = n;  // before the members: a member may refer back to this object
            for (uint64_t i = 0; i < count; ++i) {
                const uint32_t value = object(values[i], depth + 1);
                if (high == 0xD0) {
                    const uint32_t key = object(keys[i], depth + 1);
                    if (doc_.nodes[key].kind != Kind::String) throw Defer{};  // other key types: plistlib's
                    doc_.nodes[n].keys.push_back(doc_.nodes[key].text);
                }
                doc_.nodes[n].items.push_back(value);
            }
        } else {
            throw Defer{};
        }
        node_of_[ref] = n;
        return n;
    }

    // A view of the caller's bytes, which must outlive the Reader.
    std::string_view s_;
    uint8_t offset_size_ = 0, ref_size_ = 0;
    std::vector<uint64_t> offsets_;
    std::vector<int64_t> node_of_;
    Document doc_;
};

}  // namespace

// A Defer or any std::exception from the reader gives nullopt instead of a document.
std::optional<Document> read_binary(std::string_view data) { return read_or_defer<Reader>(data); }

}  // namespace plist
