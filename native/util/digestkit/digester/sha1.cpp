#include "sha1.hpp"

#include <openssl/evp.h>

#include <new>
#include <stdexcept>

namespace digest {
namespace {

// Fetched once: an implicit fetch on every init costs more than hashing a short item list.
const EVP_MD* sha1_md() {
    static const EVP_MD* md = [] {
        const EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA1", nullptr);
        return fetched ? fetched : EVP_sha1();
    }();
    return md;
}

void check(int ok, const char* what) {
    if (ok != 1) throw std::runtime_error(what);
}

}  // namespace

Sha1::Sha1() : ctx_(EVP_MD_CTX_new()) {
    if (!ctx_) throw std::bad_alloc();
}

Sha1::~Sha1() { EVP_MD_CTX_free(ctx_); }

void Sha1::reset() { check(EVP_DigestInit_ex(ctx_, sha1_md(), nullptr), "SHA-1 init failed"); }

void Sha1::update(std::string_view bytes) {
    if (!bytes.empty()) check(EVP_DigestUpdate(ctx_, bytes.data(), bytes.size()), "SHA-1 update failed");
}

Sha1Bytes Sha1::finish() {
    Sha1Bytes out;
    unsigned int len = 0;
    check(EVP_DigestFinal_ex(ctx_, out.data(), &len), "SHA-1 final failed");
    return out;
}

void to_hex(const Sha1Bytes& digest, char out[40]) {
    static const char kDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < digest.size(); ++i) {
        out[2 * i] = kDigits[digest[i] >> 4];
        out[2 * i + 1] = kDigits[digest[i] & 0xf];
    }
}

}  // namespace digest
