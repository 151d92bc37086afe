#include "sha1.hpp"

#include <emmintrin.h>
#include <openssl/sha.h>

#include <cstdint>
#include <cstring>

#include "copy_bytes.hpp"

namespace digest {
namespace {

const SHA_CTX& initial_state() {
    static const SHA_CTX state = [] {
        SHA_CTX c;
        SHA1_Init(&c);
        return c;
    }();
    return state;
}

// Compresses the whole blocks of data[0..n) (the state holds no partial block, so OpenSSL passes them
// straight to its block function) and returns how many bytes are left over.
size_t compress_blocks(SHA_CTX& ctx, const unsigned char* data, size_t n) {
    const size_t whole = n & ~size_t{63};
    if (whole) SHA1_Update(&ctx, data, whole);
    return n - whole;
}

// Ends a text of `total` bytes whose whole blocks before `rest` are in ctx: rest[0..r) (under a
// block) followed by tail[0..t), then the padding and the length in bits.
Sha1Bytes finish(SHA_CTX ctx, const unsigned char* rest, size_t r, const unsigned char* tail, size_t t,
                 uint64_t total) {
    unsigned char block[128];
    if (r + t >= 64) {
        copy_bytes(block, rest, r);
        copy_bytes(block + r, tail, 64 - r);
        SHA1_Update(&ctx, block, 64);
        tail += 64 - r;
        t -= 64 - r;
        const size_t left = compress_blocks(ctx, tail, t);
        tail += t - left;
        t = left;
        r = 0;
    }
    std::memset(block, 0, sizeof block);  // a fixed size: stores in line, no call
    copy_bytes(block, rest, r);
    copy_bytes(block + r, tail, t);
    size_t used = r + t;
    block[used++] = 0x80;
    const size_t end = used + 8 <= 64 ? 64 : 128;
    const uint64_t bits = __builtin_bswap64(total * 8);
    std::memcpy(block + end - 8, &bits, 8);
    SHA1_Update(&ctx, block, end);

    // Built in a register and stored in the two sizes to_hex loads, so the loads are forwarded.
    const __m128i head = _mm_set_epi32(static_cast<int>(__builtin_bswap32(ctx.h3)), static_cast<int>(__builtin_bswap32(ctx.h2)),
                                       static_cast<int>(__builtin_bswap32(ctx.h1)), static_cast<int>(__builtin_bswap32(ctx.h0)));
    const uint32_t last = __builtin_bswap32(ctx.h4);
    Sha1Bytes out;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out.data()), head);
    std::memcpy(out.data() + 16, &last, 4);
    return out;
}

const unsigned char* bytes(const char* p) { return reinterpret_cast<const unsigned char*>(p); }

}  // namespace

Sha1Bytes sha1(const char* data, size_t n) {
    SHA_CTX ctx = initial_state();
    const size_t r = compress_blocks(ctx, bytes(data), n);
    return finish(ctx, bytes(data) + n - r, r, bytes(data), 0, n);
}

void sha1_pair(const char* head, size_t n_head, const char* tail_a, size_t n_a, const char* tail_b, size_t n_b,
               Sha1Bytes& a, Sha1Bytes& b) {
    SHA_CTX ctx = initial_state();
    const size_t r = compress_blocks(ctx, bytes(head), n_head);
    const unsigned char* rest = bytes(head) + n_head - r;
    a = finish(ctx, rest, r, bytes(tail_a), n_a, n_head + n_a);
    b = finish(ctx, rest, r, bytes(tail_b), n_b, n_head + n_b);
}

void to_hex(const Sha1Bytes& digest, char out[40]) {
    // Sixteen bytes at a time: split into nibbles, interleave high and low, then add '0', or 'a' - 10
    // for the nibbles over 9.
    const __m128i low_mask = _mm_set1_epi8(0x0f);
    auto digits = [](__m128i nibbles) {
        const __m128i letter = _mm_cmpgt_epi8(nibbles, _mm_set1_epi8(9));
        return _mm_add_epi8(_mm_add_epi8(nibbles, _mm_set1_epi8('0')),
                            _mm_and_si128(letter, _mm_set1_epi8('a' - '0' - 10)));
    };
    // The sizes finish() stores the digest in (a load that spans two stores waits for both).
    uint32_t tail;
    std::memcpy(&tail, digest.data() + 16, 4);
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(digest.data()));
    const __m128i last = _mm_cvtsi32_si128(static_cast<int>(tail));
    const __m128i first_hi = _mm_and_si128(_mm_srli_epi16(first, 4), low_mask);
    const __m128i first_lo = _mm_and_si128(first, low_mask);
    const __m128i last_hi = _mm_and_si128(_mm_srli_epi16(last, 4), low_mask);
    const __m128i last_lo = _mm_and_si128(last, low_mask);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), digits(_mm_unpacklo_epi8(first_hi, first_lo)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), digits(_mm_unpackhi_epi8(first_hi, first_lo)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 32), digits(_mm_unpacklo_epi8(last_hi, last_lo)));
}

}  // namespace digest
