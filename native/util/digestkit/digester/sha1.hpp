// SHA-1 through OpenSSL's EVP interface, fed piece by piece.
#pragma once

#include <array>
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
    void update(std::string_view bytes);
    Sha1Bytes finish();

private:
    EVP_MD_CTX* ctx_;
};

// 40 lowercase hexadecimal digits.
void to_hex(const Sha1Bytes& digest, char out[40]);

}  // namespace digest
