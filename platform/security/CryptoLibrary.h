// The crypto library's own process-wide state. Not a crypto interface: see Digest, Cipher, Rsa.
#pragma once

namespace cc {

// Keeps the crypto library's state for the whole process. By default the library frees it in an
// exit handler, while the network thread may still be inside a TLS exchange; a program calls this
// first, before anything else uses the library (later calls change nothing).
void keepCryptoForProcess();

}  // namespace cc
