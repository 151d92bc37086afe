// SHA-1 compression with the x86 SHA extensions, two messages at a time.
//
// One block of SHA-1 is a chain of dependent rounds, so a single message leaves the unit mostly
// idle; the two digests of an issue share their start and then go separate ways, and compressing
// both at once runs the two chains side by side.
#pragma once

#include <cstddef>
#include <cstdint>

namespace digest {

// True when the processor has the SHA extensions (and the SSSE3 and SSE4.1 the code also uses);
// always false off x86.
bool sha_x86_available();
// Compresses `blocks` 64-byte blocks of `a` into the state ha[5] and as many of `b` into hb[5], the
// rounds of the two interleaved. Only when sha_x86_available().
void sha_x86_compress2(uint32_t ha[5], const unsigned char* a, uint32_t hb[5], const unsigned char* b, size_t blocks);

}  // namespace digest
