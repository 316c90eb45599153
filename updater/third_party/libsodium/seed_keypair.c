/* Test support: an Ed25519 key pair from a 32-byte seed (deterministic, no
   random bytes), for the signer of the tests. */
#include <string.h>

#include "crypto_hash_sha512.h"
#include "crypto_sign_ed25519.h"
#include "private/ed25519_ref10.h"

int crypto_sign_ed25519_seed_keypair(unsigned char *pk, unsigned char *sk,
                                     const unsigned char *seed)
{
    ge25519_p3 A;
    unsigned char h[64];
    crypto_hash_sha512(h, seed, 32);
    h[0] &= 248;
    h[31] &= 127;
    h[31] |= 64;
    ge25519_scalarmult_base(&A, h);
    ge25519_p3_tobytes(pk, &A);
    memmove(sk, seed, 32);
    memmove(sk + 32, pk, 32);
    return 0;
}
