/* The SHA-1 floor of normal_hash: OpenSSL over ready-made UTF-8 texts, nothing else.
 *
 * Per file one digest of its path; per issue two digests whose texts share their start
 * ("checker-rule-msg-path-"): that start is hashed once and its state copied, as the module does.
 * bench_digester.py compiles this into a shared library and calls it through ctypes, once per timed
 * run, so the only Python in the clock is one foreign call.
 *
 * `texts` holds every text back to back. `files` holds (offset, length) per file; `issues` holds
 * (offset, length) of the shared start, tail a and tail b per issue. `out` gets 20 bytes per digest:
 * the file digests first, then per issue tail a's and tail b's.
 */
#define OPENSSL_API_COMPAT 0x10101000L /* SHA1_Init and friends, deprecated in OpenSSL 3 */
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <stddef.h>
#include <stdint.h>

/* The low-level interface with a plain struct copy of the shared start's state. */
void floor_low_level(const unsigned char *texts, const uint32_t *files, size_t n_files, const uint32_t *issues,
                     size_t n_issues, unsigned char *out) {
    SHA_CTX head, tail;
    for (size_t i = 0; i < n_files; ++i, out += 20) {
        SHA1_Init(&head);
        SHA1_Update(&head, texts + files[2 * i], files[2 * i + 1]);
        SHA1_Final(out, &head);
    }
    for (size_t i = 0; i < n_issues; ++i, out += 40) {
        const uint32_t *r = issues + 6 * i;
        SHA1_Init(&head);
        SHA1_Update(&head, texts + r[0], r[1]);
        tail = head;
        SHA1_Update(&tail, texts + r[2], r[3]);
        SHA1_Final(out, &tail);
        SHA1_Update(&head, texts + r[4], r[5]);
        SHA1_Final(out + 20, &head);
    }
}

/* The same through EVP (context copies in place of the struct copy), for comparison. Returns 0 on
 * failure. */
int floor_evp(const unsigned char *texts, const uint32_t *files, size_t n_files, const uint32_t *issues,
              size_t n_issues, unsigned char *out) {
    const EVP_MD *md = EVP_sha1();
    EVP_MD_CTX *fresh = EVP_MD_CTX_new(), *head = EVP_MD_CTX_new(), *tail = EVP_MD_CTX_new();
    int ok = fresh && head && tail && EVP_DigestInit_ex(fresh, md, NULL);
    for (size_t i = 0; ok && i < n_files; ++i, out += 20) {
        ok = EVP_MD_CTX_copy_ex(head, fresh) && EVP_DigestUpdate(head, texts + files[2 * i], files[2 * i + 1]) &&
             EVP_DigestFinal_ex(head, out, NULL);
    }
    for (size_t i = 0; ok && i < n_issues; ++i, out += 40) {
        const uint32_t *r = issues + 6 * i;
        ok = EVP_MD_CTX_copy_ex(head, fresh) && EVP_DigestUpdate(head, texts + r[0], r[1]) &&
             EVP_MD_CTX_copy_ex(tail, head) && EVP_DigestUpdate(tail, texts + r[2], r[3]) &&
             EVP_DigestFinal_ex(tail, out, NULL) && EVP_DigestUpdate(head, texts + r[4], r[5]) &&
             EVP_DigestFinal_ex(head, out + 20, NULL);
    }
    EVP_MD_CTX_free(tail);
    EVP_MD_CTX_free(head);
    EVP_MD_CTX_free(fresh);
    return ok;
}
