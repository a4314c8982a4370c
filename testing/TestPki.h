// Certificates for TLS tests, made at run time so that nothing committed can expire: a root, an
// intermediate, and leaves for "localhost"/127.0.0.1 (good, wrong host, self-signed, expired).
// Made once per process and shared read-only. Not a general certificate authority.
#pragma once

#include <openssl/types.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"

namespace testkit {

// One certificate with its private key (the key is empty for certificates we only trust).
struct PkiItem {
  std::shared_ptr<X509> cert;
  std::shared_ptr<EVP_PKEY> key;

  ns::Data der() const;      // the certificate in DER
  std::string pem() const;   // the certificate in PEM
  std::string keyPem() const;
};

class TestPki {
 public:
  // The process-wide set, made on first use (thread-safe).
  static const TestPki& shared();

  PkiItem root;          // self-signed CA
  PkiItem intermediate;  // CA signed by root
  PkiItem leaf;          // localhost and 127.0.0.1, signed by intermediate
  PkiItem wrongHost;     // "wrong.example", signed by intermediate
  PkiItem selfSigned;    // localhost and 127.0.0.1, signed by itself
  PkiItem expired;       // localhost and 127.0.0.1, signed by intermediate, validity in the past

  // The chain a server presents for a leaf: the leaf then the intermediate (self-signed: alone).
  std::vector<PkiItem> chainFor(const PkiItem& serverLeaf) const;

 private:
  TestPki();
};

}  // namespace testkit
