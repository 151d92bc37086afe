/*
 * Compresses 64-byte SHA-1 blocks into two states at once with the x86 SHA instructions, running
 * the two lanes' rounds interleaved so each dependent instruction chain has independent work
 * beside it. Each Lane holds its state in the ABCD and E register layout those instructions use,
 * copies saved for the final addition, and the message schedule. sha_x86_compress2 loads both
 * states, runs compress<2> once per block pair and stores the states back. Callers must check
 * sha_x86_available first; off x86 the call aborts.
 */
#include "sha1_x86.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>

#include <utility>

namespace digest {
namespace {

#define SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))
#define ALWAYS_INLINE inline __attribute__((always_inline))

struct Lane {
    __m128i abcd, e, abcd_save, e_save, prev;
    __m128i w[4];  // the message schedule, four words per vector, a ring of the last four
};

SHA_TARGET ALWAYS_INLINE __m128i load_words(const unsigned char* p) {
    // The mask reverses all sixteen bytes, so the four big-endian message words become host-order
    // integers with word 0 in the highest lane, the order sha1msg and sha1rnds4 read.
    const __m128i reverse = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), reverse);
}

SHA_TARGET ALWAYS_INLINE void load_state(Lane& l, const uint32_t h[5]) {
    // Shuffle 0x1B reverses the four words so h[0] lands in the top lane; E sits alone in lane 3
    // because sha1nexte and sha1rnds4 take it from there.
    l.abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)), 0x1B);
    l.e = _mm_set_epi32(static_cast<int>(h[4]), 0, 0, 0);
}

SHA_TARGET ALWAYS_INLINE void store_state(const Lane& l, uint32_t h[5]) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h), _mm_shuffle_epi32(l.abcd, 0x1B));
    h[4] = static_cast<uint32_t>(_mm_extract_epi32(l.e, 3));
}

// Four rounds of group I (words 4I..4I+3) for each of N lanes.
template <int I, int N>
SHA_TARGET ALWAYS_INLINE void rounds(Lane* lanes) {
    for (int k = 0; k < N; ++k) {
        Lane& l = lanes[k];
        // Slot I & 3 holds w[I-4] when I >= 4, so the new words overwrite the only ones no longer
        // needed; (I+1)&3 is w[I-3] and (I+3)&3 is w[I-1].
        __m128i& w = l.w[I & 3];
        if (I >= 4) {
            // w[I] = msg2(msg1(w[I-4], w[I-3]) ^ w[I-2], w[I-1]); w[I-4] is where w[I] goes.
            w = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(w, l.w[(I + 1) & 3]), l.w[(I + 2) & 3]),
                                   l.w[(I + 3) & 3]);
        }
        // Group 0 adds the real E; later groups get E from sha1nexte, which rotates A of the state
        // before the previous group and adds the words.
        const __m128i e = I == 0 ? _mm_add_epi32(l.e, w) : _mm_sha1nexte_epu32(l.prev, w);
        l.prev = l.abcd;
        // I / 5 picks the round function and constant: groups 0 to 4 use 0, 5 to 9 use 1, and
        // group 12 uses 2.
        l.abcd = _mm_sha1rnds4_epu32(l.abcd, e, I / 5);
    }
}

template <int N, size_t... I>
SHA_TARGET ALWAYS_INLINE void all_rounds(Lane* lanes, std::index_sequence<I...>) {
    (rounds<static_cast<int>(I), N>(lanes), ...);
}

// One block for each of N lanes.
template <int N>
SHA_TARGET ALWAYS_INLINE void compress(Lane* lanes, const unsigned char* const* data) {
    for (int k = 0; k < N; ++k) {
        Lane& l = lanes[k];
        // Kept for the feed-forward at the end of the block.
        l.abcd_save = l.abcd;
        l.e_save = l.e;
        for (int i = 0; i < 4; ++i) l.w[i] = load_words(data[k] + 16 * i);
    }
    // Twenty groups of four make the 80 rounds; each group runs for both lanes before the next.
    all_rounds<N>(lanes, std::make_index_sequence<20>());
    for (int k = 0; k < N; ++k) {
        Lane& l = lanes[k];
        // The final E is rotated A from before the last group plus the saved E, which sha1nexte
        // computes in one step.
        l.e = _mm_sha1nexte_epu32(l.prev, l.e_save);
        l.abcd = _mm_add_epi32(l.abcd, l.abcd_save);
    }
}

}  // namespace

bool sha_x86_available() {
    static const bool available = [] {
        unsigned a, b, c, d;
        // CPUID leaf 1 ECX reports SSE4.1 and SSSE3, leaf 7 subleaf 0 EBX reports SHA; the static
        // runs the checks once.
        if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_SSE4_1) || !(c & bit_SSSE3)) return false;
        if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
        return (b & bit_SHA) != 0;
    }();
    return available;
}

SHA_TARGET void sha_x86_compress2(uint32_t ha[5], const unsigned char* a, uint32_t hb[5], const unsigned char* b,
                                  size_t blocks) {
    Lane lanes[2];
    load_state(lanes[0], ha);
    load_state(lanes[1], hb);
    for (size_t i = 0; i < blocks; ++i, a += 64, b += 64) {
        const unsigned char* data[2] = {a, b};
        compress<2>(lanes, data);
    }
    store_state(lanes[0], ha);
    store_state(lanes[1], hb);
}

}  // namespace digest

#else

#include <cstdlib>

namespace digest {

bool sha_x86_available() { return false; }

// Reached only if a caller ignores sha_x86_available, which is false here.
void sha_x86_compress2(uint32_t*, const unsigned char*, uint32_t*, const unsigned char*, size_t) { std::abort(); }

}  // namespace digest

#endif
