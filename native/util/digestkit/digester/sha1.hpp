// SHA-1 through OpenSSL's EVP interface, fed piece by piece.
//
// Item lists are short (a few dozen bytes per item), so pieces are gathered in a small staging
// buffer and handed to EVP in runs instead of one call per item and separator; a piece longer than
// the buffer goes straight through. A state can be forked: two digests over texts with a common
// start compress that start once.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

typedef struct evp_md_ctx_st EVP_MD_CTX;

namespace digest {

using Sha1Bytes = std::array<unsigned char, 20>;

class Sha1 {
public:
    Sha1();
    ~Sha1();
    Sha1(const Sha1&) = delete;
    Sha1& operator=(const Sha1&) = delete;

    void reset();
    void update(std::string_view bytes) {
        if (bytes.empty()) return;
        if (bytes.size() <= kStage - staged_) {
            __builtin_memcpy(stage_ + staged_, bytes.data(), bytes.size());
            staged_ += bytes.size();
        } else {
            update_slow(bytes);
        }
    }
    // This state becomes a copy of `other`'s (which is flushed first).
    void fork_from(Sha1& other);
    Sha1Bytes finish();

private:
    static constexpr size_t kStage = 192;
    void flush();
    void update_slow(std::string_view bytes);

    EVP_MD_CTX* ctx_;
    unsigned char stage_[kStage];
    size_t staged_ = 0;
};

// 40 lowercase hexadecimal digits.
void to_hex(const Sha1Bytes& digest, char out[40]);

}  // namespace digest
