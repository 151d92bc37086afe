// SHA-1 over texts laid out in memory by the caller.
//
// Blocks are compressed by OpenSSL's low-level block function, and the two ends of a pair side by
// side with the processor's SHA extensions where it has them. The state is five words, so the state
// after a common start is shared by copying it (an EVP context copy allocates). OpenSSL is only ever
// handed whole blocks, which go straight to its block function; the final padding is written here,
// so nothing is staged in a context's own buffer and no final call clears it.
#pragma once

#include <array>
#include <cstddef>

namespace digest {

using Sha1Bytes = std::array<unsigned char, 20>;

// The digest of data[0..n).
Sha1Bytes sha1(const char* data, size_t n);
// The digests of head + tail_a and of head + tail_b; the whole blocks of the head are compressed once.
void sha1_pair(const char* head, size_t n_head, const char* tail_a, size_t n_a, const char* tail_b, size_t n_b,
               Sha1Bytes& a, Sha1Bytes& b);

// 40 lowercase hexadecimal digits.
void to_hex(const Sha1Bytes& digest, char out[40]);

}  // namespace digest
