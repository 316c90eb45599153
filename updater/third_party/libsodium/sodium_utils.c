/* The three helpers of libsodium's utils.c that the Ed25519 code calls. */
#ifdef _WIN32
#include <windows.h>
#endif
#include <stddef.h>

#include "utils.h"

int sodium_memcmp(const void *const b1_, const void *const b2_, size_t len)
{
    const volatile unsigned char *b1 = (const volatile unsigned char *) b1_;
    const volatile unsigned char *b2 = (const volatile unsigned char *) b2_;
    unsigned char d = 0U;
    size_t i;
    for (i = 0U; i < len; i++) {
        d |= b1[i] ^ b2[i];
    }
    /* Branch-free result: with d = 0, d - 1 is -1, the masked bit is 1 and the result 0; with d =
       5, 4 >> 8 is 0 and the result -1. The loop has no early exit, so timing does not show where
       the buffers differ. */
    return (1 & ((d - 1) >> 8)) - 1;
}

int sodium_is_zero(const unsigned char *n, const size_t nlen)
{
    unsigned char d = 0U;
    size_t i;
    for (i = 0U; i < nlen; i++) {
        d |= n[i];
    }
    return 1 & ((d - 1) >> 8);
}

void sodium_memzero(void *const pnt, const size_t len)
{
#ifdef _WIN32
    SecureZeroMemory(pnt, len);
#else
    /* Volatile keeps the compiler from dropping these writes as dead stores. */
    volatile unsigned char *p = (volatile unsigned char *) pnt;
    size_t i;
    for (i = 0U; i < len; i++) {
        p[i] = 0U;
    }
#endif
}
