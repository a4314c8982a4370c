// Server trust over OpenSSL: certificates from DER, policies (SSL server with a host, or basic
// X.509), trust objects with anchors, evaluation with the platform's result codes, the evaluated
// chain (leaf first, anchor last) and public keys. The system store is /etc/ssl/certs unless a
// test replaces it. Not a keychain and not a certificate authority.
#pragma once

#include <openssl/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"

namespace sec {

class Key;
using KeyPtr = std::shared_ptr<const Key>;

class Certificate {
 public:
  // Nullptr when the bytes are not one DER certificate.
  static std::shared_ptr<const Certificate> createWithData(const ns::Data& der);
  // Takes a reference of its own to `cert`.
  static std::shared_ptr<const Certificate> fromX509(X509* cert);

  ns::Data copyData() const;
  // The subject's common name, or the whole subject line when it has none.
  std::string subjectSummary() const;
  KeyPtr publicKey() const;
  X509* x509() const { return cert_.get(); }
  bool operator==(const Certificate& other) const;

  explicit Certificate(std::shared_ptr<X509> cert) : cert_(std::move(cert)) {}

 private:
  std::shared_ptr<X509> cert_;
};

using CertificatePtr = std::shared_ptr<const Certificate>;

class Key {
 public:
  explicit Key(std::shared_ptr<EVP_PKEY> key) : key_(std::move(key)) {}
  // Same algorithm and same public value.
  bool equals(const Key& other) const;
  EVP_PKEY* pkey() const { return key_.get(); }

 private:
  std::shared_ptr<EVP_PKEY> key_;
};

class Policy {
 public:
  // Server (or client) purpose, and with a host the name check (an IP literal is compared as an
  // address).
  static std::shared_ptr<const Policy> createSSL(bool server, std::optional<std::string> host);
  // Chain and validity only.
  static std::shared_ptr<const Policy> createBasicX509();

  bool isSSL() const { return ssl_; }
  bool server() const { return server_; }
  const std::optional<std::string>& host() const { return host_; }

  Policy(bool ssl, bool server, std::optional<std::string> host)
      : ssl_(ssl), server_(server), host_(std::move(host)) {}

 private:
  bool ssl_;
  bool server_;
  std::optional<std::string> host_;
};

using PolicyPtr = std::shared_ptr<const Policy>;

enum class TrustResultType {
  Invalid = 0,
  Proceed = 1,  // user-confirmed; never produced here
  Deny = 3,
  Unspecified = 4,              // a good chain
  RecoverableTrustFailure = 5,  // bad host, expired, unknown root
  FatalTrustFailure = 6,        // malformed input
  OtherError = 7,
};

class Trust {
 public:
  // Nullptr without certificates. The first certificate is the leaf, the rest help build the
  // chain.
  static std::shared_ptr<Trust> createWithCertificates(std::vector<CertificatePtr> certificates,
                                                       std::vector<PolicyPtr> policies);

  void setPolicies(std::vector<PolicyPtr> policies);
  const std::vector<PolicyPtr>& policies() const { return policies_; }
  // Only these anchors are trusted from now on (the system store is no longer consulted).
  void setAnchorCertificates(std::vector<CertificatePtr> anchors);

  TrustResultType evaluate();
  // The OpenSSL reason of the last failed evaluation ("ok" after a good one).
  const std::string& failureReason() const { return reason_; }

  // The evaluated chain once evaluated, the given certificates before.
  std::size_t certificateCount() const;
  CertificatePtr certificateAtIndex(std::size_t index) const;
  // The leaf's public key.
  KeyPtr copyPublicKey() const;

  // Replaces the system store for the whole process (tests trust their own root with it);
  // nullopt restores /etc/ssl/certs.
  static void setSystemAnchorsForTesting(std::optional<std::vector<CertificatePtr>> anchors);

 private:
  std::vector<CertificatePtr> certificates_;
  std::vector<PolicyPtr> policies_;
  std::optional<std::vector<CertificatePtr>> anchors_;
  std::vector<CertificatePtr> chain_;
  std::optional<TrustResultType> result_;
  std::string reason_;
};

using TrustPtr = std::shared_ptr<Trust>;

// True for the results the platform counts as trusted (Proceed and Unspecified).
inline bool isTrusted(TrustResultType result) {
  return result == TrustResultType::Proceed || result == TrustResultType::Unspecified;
}

}  // namespace sec
