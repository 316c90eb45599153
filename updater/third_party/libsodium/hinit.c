/* The one function of libsodium's sign.c that verification needs, so that
   the product carries no signing code. */
#include "crypto_hash_sha512.h"
#include "sign_ed25519_ref10.h"

static const unsigned char dom2_prefix[32 + 2] = {
    'S', 'i', 'g', 'E', 'd', '2', '5', '5', '1', '9', ' ',
    'n', 'o', ' ',
    'E', 'd', '2', '5', '5', '1', '9', ' ',
    'c', 'o', 'l', 'l', 'i', 's', 'i', 'o', 'n', 's', 1, 0
};

void _crypto_sign_ed25519_ref10_hinit(crypto_hash_sha512_state *hs, int prehashed)
{
    crypto_hash_sha512_init(hs);
    if (prehashed) {
        crypto_hash_sha512_update(hs, dom2_prefix, sizeof dom2_prefix);
    }
}
