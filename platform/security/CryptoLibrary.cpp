/*
 * Initialises libcrypto, then libssl, both with the flag that registers no exit cleanup.
 */
#include "platform/security/CryptoLibrary.h"

#include <openssl/crypto.h>
#include <openssl/ssl.h>

namespace cc {

void keepCryptoForProcess() {
  OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
  OPENSSL_init_ssl(OPENSSL_INIT_NO_ATEXIT, nullptr);
}

}  // namespace cc
