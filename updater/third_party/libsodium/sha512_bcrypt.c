/* SHA-512 for libsodium's Ed25519 code, over Windows' BCrypt. */
#include <windows.h>
#include <bcrypt.h>
#include <string.h>

#include "crypto_hash_sha512.h"

/* The opaque libsodium state holds the BCrypt hash handle in its first
   word; the rest is unused. */
static BCRYPT_HASH_HANDLE *handle_of(crypto_hash_sha512_state *state)
{
    return (BCRYPT_HASH_HANDLE *) (void *) state->state;
}

/* The SHA-512 provider, opened once for the process and never closed. */
static INIT_ONCE provider_once = INIT_ONCE_STATIC_INIT;
static BCRYPT_ALG_HANDLE provider;

static BOOL CALLBACK open_provider(PINIT_ONCE once, PVOID parameter, PVOID *context)
{
    (void) once;
    (void) parameter;
    (void) context;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&provider, BCRYPT_SHA512_ALGORITHM, NULL, 0))) {
        provider = NULL;
    }
    /* Returns TRUE even if the open failed, so the one-time step counts as done and is not
       retried: provider stays NULL and later init calls return -1. */
    return TRUE;
}

int crypto_hash_sha512_init(crypto_hash_sha512_state *state)
{
    memset(state, 0, sizeof *state);
    InitOnceExecuteOnce(&provider_once, open_provider, NULL, NULL);
    /* With no object buffer passed, BCrypt allocates the hash object itself, so a state that was
       started must go through crypto_hash_sha512_final to release it. On failure the handle is
       left NULL, which makes update and final return -1. */
    if (provider == NULL ||
        !BCRYPT_SUCCESS(BCryptCreateHash(provider, handle_of(state),
                                         NULL, 0, NULL, 0, 0))) {
        *handle_of(state) = NULL;
        return -1;
    }
    return 0;
}

int crypto_hash_sha512_update(crypto_hash_sha512_state *state,
                              const unsigned char *in, unsigned long long inlen)
{
    BCRYPT_HASH_HANDLE h = *handle_of(state);
    if (h == NULL) {
        return -1;
    }
    while (inlen > 0) {
        /* BCryptHashData takes a 32-bit length, so longer input is fed in pieces of at most 1 GiB:
           2.5 GiB goes in as 1, 1 and 0.5 GiB. */
        ULONG part = inlen > 0x40000000ULL ? 0x40000000UL : (ULONG) inlen;
        if (!BCRYPT_SUCCESS(BCryptHashData(h, (PUCHAR) in, part, 0))) {
            return -1;
        }
        in += part;
        inlen -= part;
    }
    return 0;
}

int crypto_hash_sha512_final(crypto_hash_sha512_state *state, unsigned char *out)
{
    BCRYPT_HASH_HANDLE h = *handle_of(state);
    int result = -1;
    if (h != NULL) {
        result = BCRYPT_SUCCESS(BCryptFinishHash(h, out, 64, 0)) ? 0 : -1;
        /* The handle is destroyed whether or not the finish succeeded, then cleared, so a second
           final on the same state returns -1 and a zeroed digest instead of using a dead handle. */
        BCryptDestroyHash(h);
        *handle_of(state) = NULL;
    }
    if (result != 0) {
        /* A failed digest never matches: verification then fails. */
        memset(out, 0, 64);
    }
    return result;
}

int crypto_hash_sha512(unsigned char *out, const unsigned char *in, unsigned long long inlen)
{
    crypto_hash_sha512_state state;
    if (crypto_hash_sha512_init(&state) != 0) {
        memset(out, 0, 64);
        return -1;
    }
    crypto_hash_sha512_update(&state, in, inlen);
    return crypto_hash_sha512_final(&state, out);
}
