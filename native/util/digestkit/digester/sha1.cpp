#include "sha1.hpp"

#include <openssl/sha.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "copy_bytes.hpp"
#include "sha1_x86.hpp"

namespace digest {
namespace {

struct State {
    uint32_t h[5];
};

const State& initial_state() {
    static const State state = [] {
        SHA_CTX c;
        SHA1_Init(&c);
        return State{{c.h0, c.h1, c.h2, c.h3, c.h4}};
    }();
    return state;
}

// Compresses whole blocks through OpenSSL, which is handed only whole blocks and so passes them
// straight to its block function.
void compress(State& s, const unsigned char* data, size_t blocks) {
    if (!blocks) return;
    SHA_CTX ctx;
    SHA1_Init(&ctx);
    ctx.h0 = s.h[0], ctx.h1 = s.h[1], ctx.h2 = s.h[2], ctx.h3 = s.h[3], ctx.h4 = s.h[4];
    SHA1_Update(&ctx, data, 64 * blocks);
    s = State{{ctx.h0, ctx.h1, ctx.h2, ctx.h3, ctx.h4}};
}

// The same for two texts: side by side with the SHA extensions where the processor has them (one
// block is a chain of dependent rounds, so one text alone leaves the unit mostly idle).
void compress2(State& a, const unsigned char* data_a, State& b, const unsigned char* data_b, size_t blocks) {
    if (!blocks) return;
    if (sha_x86_available()) return sha_x86_compress2(a.h, data_a, b.h, data_b, blocks);
    compress(a, data_a, blocks);
    compress(b, data_b, blocks);
}

// The blocks that end a text of `total` bytes whose earlier blocks are compressed already: the
// leftover rest[0..r) (under a block), then tail[0..t), the padding and the length in bits.
class LastBlocks {
public:
    LastBlocks(const unsigned char* rest, size_t r, const unsigned char* tail, size_t t, uint64_t total) {
        const size_t size = (r + t + 9 + 63) & ~size_t{63};
        data_ = stack_;
        if (size > sizeof stack_) {
            heap_.reset(new unsigned char[size]);
            data_ = heap_.get();
            std::memset(data_, 0, size);
        } else {
            std::memset(stack_, 0, sizeof stack_);  // a fixed size: stores in line, no call
        }
        copy_bytes(data_, rest, r);
        copy_bytes(data_ + r, tail, t);
        data_[r + t] = 0x80;
        const uint64_t bits = __builtin_bswap64(total * 8);
        std::memcpy(data_ + size - 8, &bits, 8);
        blocks_ = size / 64;
    }
    const unsigned char* data() const { return data_; }
    size_t blocks() const { return blocks_; }

private:
    unsigned char stack_[128];
    std::unique_ptr<unsigned char[]> heap_;
    unsigned char* data_;
    size_t blocks_;
};

Sha1Bytes digest_of(const State& s) {
    Sha1Bytes out;
    const uint32_t last = __builtin_bswap32(s.h[4]);
#if defined(__SSE2__)
    // Built in a register and stored in the two sizes to_hex loads, so the loads are forwarded.
    const __m128i head = _mm_set_epi32(static_cast<int>(__builtin_bswap32(s.h[3])), static_cast<int>(__builtin_bswap32(s.h[2])),
                                       static_cast<int>(__builtin_bswap32(s.h[1])), static_cast<int>(__builtin_bswap32(s.h[0])));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out.data()), head);
#else
    for (int i = 0; i < 4; ++i) {
        const uint32_t word = __builtin_bswap32(s.h[i]);
        std::memcpy(out.data() + 4 * i, &word, 4);
    }
#endif
    std::memcpy(out.data() + 16, &last, 4);
    return out;
}

const unsigned char* bytes(const char* p) { return reinterpret_cast<const unsigned char*>(p); }

}  // namespace

Sha1Bytes sha1(const char* data, size_t n) {
    State s = initial_state();
    const size_t whole = n / 64;
    compress(s, bytes(data), whole);
    const LastBlocks last(bytes(data) + 64 * whole, n - 64 * whole, bytes(data), 0, n);
    compress(s, last.data(), last.blocks());
    return digest_of(s);
}

void sha1_pair(const char* head, size_t n_head, const char* tail_a, size_t n_a, const char* tail_b, size_t n_b,
               Sha1Bytes& a, Sha1Bytes& b) {
    State sa = initial_state();
    const size_t whole = n_head / 64;
    compress(sa, bytes(head), whole);
    State sb = sa;
    const unsigned char* rest = bytes(head) + 64 * whole;
    const size_t r = n_head - 64 * whole;
    const LastBlocks last_a(rest, r, bytes(tail_a), n_a, n_head + n_a);
    const LastBlocks last_b(rest, r, bytes(tail_b), n_b, n_head + n_b);
    // The two ends side by side as far as both go, then what is left of the longer one.
    const size_t common = std::min(last_a.blocks(), last_b.blocks());
    compress2(sa, last_a.data(), sb, last_b.data(), common);
    compress(sa, last_a.data() + 64 * common, last_a.blocks() - common);
    compress(sb, last_b.data() + 64 * common, last_b.blocks() - common);
    a = digest_of(sa);
    b = digest_of(sb);
}

void to_hex(const Sha1Bytes& digest, char out[40]) {
#if defined(__SSE2__)
    // Sixteen bytes at a time: split into nibbles, interleave high and low, then add '0', or 'a' - 10
    // for the nibbles over 9.
    const __m128i low_mask = _mm_set1_epi8(0x0f);
    auto digits = [](__m128i nibbles) {
        const __m128i letter = _mm_cmpgt_epi8(nibbles, _mm_set1_epi8(9));
        return _mm_add_epi8(_mm_add_epi8(nibbles, _mm_set1_epi8('0')),
                            _mm_and_si128(letter, _mm_set1_epi8('a' - '0' - 10)));
    };
    // The sizes digest_of() stores the digest in (a load that spans two stores waits for both).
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
#else
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < digest.size(); ++i) {
        out[2 * i] = digits[digest[i] >> 4];
        out[2 * i + 1] = digits[digest[i] & 0xf];
    }
#endif
}

}  // namespace digest
