#include "sha1.hpp"

#include <openssl/evp.h>

#include <new>
#include <stdexcept>

namespace digest {
namespace {

void check(int ok, const char* what) {
    if (ok != 1) throw std::runtime_error(what);
}

// A freshly initialised context to copy from: copying costs less than an init, which looks the
// algorithm up again.
const EVP_MD_CTX* initial_state() {
    static const EVP_MD_CTX* state = [] {
        const EVP_MD* md = EVP_MD_fetch(nullptr, "SHA1", nullptr);
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        if (!md || !ctx || EVP_DigestInit_ex(ctx, md, nullptr) != 1) throw std::runtime_error("SHA-1 is not available");
        return ctx;
    }();
    return state;
}

}  // namespace

Sha1::Sha1() : ctx_(EVP_MD_CTX_new()) {
    if (!ctx_) throw std::bad_alloc();
}

Sha1::~Sha1() { EVP_MD_CTX_free(ctx_); }

void Sha1::reset() {
    check(EVP_MD_CTX_copy_ex(ctx_, initial_state()), "SHA-1 init failed");
    staged_ = 0;
}

void Sha1::flush() {
    if (staged_) check(EVP_DigestUpdate(ctx_, stage_, staged_), "SHA-1 update failed");
    staged_ = 0;
}

void Sha1::update_slow(std::string_view bytes) {
    flush();
    if (bytes.size() <= kStage) {
        __builtin_memcpy(stage_, bytes.data(), bytes.size());
        staged_ = bytes.size();
    } else {
        check(EVP_DigestUpdate(ctx_, bytes.data(), bytes.size()), "SHA-1 update failed");
    }
}

void Sha1::fork_from(Sha1& other) {
    other.flush();
    check(EVP_MD_CTX_copy_ex(ctx_, other.ctx_), "SHA-1 copy failed");
    staged_ = 0;
}

Sha1Bytes Sha1::finish() {
    flush();
    Sha1Bytes out;
    unsigned int len = 0;
    check(EVP_DigestFinal_ex(ctx_, out.data(), &len), "SHA-1 final failed");
    return out;
}

void to_hex(const Sha1Bytes& digest, char out[40]) {
    // Two digits per byte from one table: this runs twice per issue.
    static const auto kPairs = [] {
        std::array<char, 512> pairs{};
        const char* digits = "0123456789abcdef";
        for (int b = 0; b < 256; ++b) {
            pairs[2 * b] = digits[b >> 4];
            pairs[2 * b + 1] = digits[b & 0xf];
        }
        return pairs;
    }();
    for (size_t i = 0; i < digest.size(); ++i) __builtin_memcpy(out + 2 * i, &kPairs[2 * digest[i]], 2);
}

}  // namespace digest
