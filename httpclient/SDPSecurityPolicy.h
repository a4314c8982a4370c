// Decides whether the server trust offered in a TLS handshake is accepted: the platform's own
// evaluation with an SSL policy for the host, optionally narrowed by certificate or public-key
// pinning. Read on the session manager's delegate queue and not changed after set-up; no lock.
// Not a trust store and not a certificate loader beyond the bundle's ".cer" files.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Value.h"
#include "platform/security/Trust.h"

namespace ns {
class Bundle;
}

enum SDPSSLPinningMode : std::uint64_t {
  SDPSSLPinningModeNone = 0,
  SDPSSLPinningModePublicKey = 1,
  SDPSSLPinningModeCertificate = 2,
};

class SDPSecurityPolicy : public ns::Object, public ns::Coding {
 public:
  SDPSecurityPolicy();
  std::string className() const override { return "SDPSecurityPolicy"; }

  static std::shared_ptr<SDPSecurityPolicy> defaultPolicy();
  // With the certificates found in the bundle that holds this class (read once per process).
  static std::shared_ptr<SDPSecurityPolicy> policyWithPinningMode(std::uint64_t mode);
  static std::shared_ptr<SDPSecurityPolicy> policyWithPinningMode(
      std::uint64_t mode, std::optional<std::set<ns::Data>> pinnedCertificates);

  static const std::set<ns::Data>& defaultPinnedCertificates();
  // The bytes of every ".cer" file at the bundle's top level.
  static std::set<ns::Data> certificatesInBundle(const ns::Bundle& bundle);

  std::uint64_t SSLPinningMode = SDPSSLPinningModeNone;
  bool allowInvalidCertificates = false;
  bool validatesDomainName = true;

  const std::optional<std::set<ns::Data>>& pinnedCertificates() const { return pinnedCertificates_; }
  // Also recomputes pinnedPublicKeys (nullopt clears them).
  void setPinnedCertificates(std::optional<std::set<ns::Data>> certificates);
  // Distinct keys of the pinned certificates that could be read; nullopt without certificates.
  const std::optional<std::vector<sec::KeyPtr>>& pinnedPublicKeys() const {
    return pinnedPublicKeys_;
  }

  // True to accept. `domain` is the challenge's host, or nullopt.
  bool evaluateServerTrust(const sec::TrustPtr& serverTrust,
                           const std::optional<std::string>& domain) const;

  std::shared_ptr<SDPSecurityPolicy> copy() const;

  static bool supportsSecureCoding() { return true; }
  void encodeWithCoder(ns::KeyedArchiver& coder) const override;
  // Starts from a fresh policy; missing or mistyped keys keep its values.
  static std::shared_ptr<SDPSecurityPolicy> initWithCoder(ns::KeyedUnarchiver& coder);

 private:
  std::optional<std::set<ns::Data>> pinnedCertificates_;
  std::optional<std::vector<sec::KeyPtr>> pinnedPublicKeys_;
};
