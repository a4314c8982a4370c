/*
 * Accepts or rejects a server's certificate chain by platform evaluation, followed by a comparison
 * with pinned certificates or keys. setPinnedCertificates derives the public keys from the
 * certificates, and the factories, copy and decoding all go through it, so the two sets stay in
 * step. evaluateServerTrust sets the policies on the trust first, since the later evaluations
 * depend on them, and then branches on the pinning mode. It changes the trust object it is given,
 * but not the policy itself.
 */
#include "httpclient/SDPSecurityPolicy.h"

#include <fstream>
#include <iterator>
#include <mutex>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/ProcessWide.h"

namespace {

// Evaluates afresh on each call, so the answer reflects the policies and anchors set on the trust
// at that moment.
bool trustIsValid(sec::Trust& trust) { return sec::isTrusted(trust.evaluate()); }

// The key of one certificate evaluated alone under a basic X.509 policy; null on any failure.
sec::KeyPtr publicKeyOf(const sec::CertificatePtr& certificate) {
  if (!certificate) return nullptr;
  auto trust = sec::Trust::createWithCertificates({certificate}, {sec::Policy::createBasicX509()});
  if (!trust) return nullptr;
  // The verdict is ignored on purpose: evaluation is a step towards reading the key, and a
  // self-signed certificate must yield its key too.
  trust->evaluate();
  return trust->copyPublicKey();
}

// A file that cannot be opened gives nullopt, while an empty one gives empty data.
std::optional<ns::Data> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return ns::Data(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

SDPSecurityPolicy::SDPSecurityPolicy() {
  static std::once_flag once;
  std::call_once(once, [] {
    ns::KeyedUnarchiver::registerClass<SDPSecurityPolicy>("SDPSecurityPolicy");
  });
}

std::shared_ptr<SDPSecurityPolicy> SDPSecurityPolicy::defaultPolicy() {
  return std::make_shared<SDPSecurityPolicy>();
}

std::shared_ptr<SDPSecurityPolicy> SDPSecurityPolicy::policyWithPinningMode(std::uint64_t mode) {
  return policyWithPinningMode(mode, defaultPinnedCertificates());
}

std::shared_ptr<SDPSecurityPolicy> SDPSecurityPolicy::policyWithPinningMode(
    std::uint64_t mode, std::optional<std::set<ns::Data>> pinnedCertificates) {
  auto policy = std::make_shared<SDPSecurityPolicy>();
  policy->SSLPinningMode = mode;
  policy->setPinnedCertificates(std::move(pinnedCertificates));
  return policy;
}

const std::set<ns::Data>& SDPSecurityPolicy::defaultPinnedCertificates() {
  // The function-local static makes the bundle scan run once, even with several threads asking
  // first. Without a main bundle the set is empty.
  static const auto& certificates = ns::processWide<std::set<ns::Data>>([] {
    auto bundle = ns::Bundle::mainBundle();
    return bundle ? certificatesInBundle(*bundle) : std::set<ns::Data>{};
  }());
  return certificates;
}

std::set<ns::Data> SDPSecurityPolicy::certificatesInBundle(const ns::Bundle& bundle) {
  std::set<ns::Data> certificates;
  for (const auto& path : bundle.pathsForResourcesOfType("cer", ".")) {
    if (auto data = readFile(path)) certificates.insert(std::move(*data));
  }
  return certificates;
}

void SDPSecurityPolicy::setPinnedCertificates(std::optional<std::set<ns::Data>> certificates) {
  pinnedCertificates_ = std::move(certificates);
  // Nullopt and an empty set differ: nullopt clears the keys, while an empty set leaves an empty
  // key list.
  if (!pinnedCertificates_) {
    pinnedPublicKeys_.reset();
    return;
  }
  std::vector<sec::KeyPtr> keys;
  for (const auto& der : *pinnedCertificates_) {
    auto key = publicKeyOf(sec::Certificate::createWithData(der));
    // A certificate without a readable key stays in the pinned set but adds no key.
    if (!key) continue;
    bool known = false;
    // Certificates can share a key, for example after a renewal. Three certificates of which two
    // share one give two pinned keys.
    for (const auto& existing : keys) known = known || existing->equals(*key);
    if (!known) keys.push_back(std::move(key));
  }
  pinnedPublicKeys_ = std::move(keys);
}

bool SDPSecurityPolicy::evaluateServerTrust(const sec::TrustPtr& serverTrust,
                                            const std::optional<std::string>& domain) const {
  if (!serverTrust) return false;
  const bool noPins = !pinnedCertificates_ || pinnedCertificates_->empty();
  // Accepting invalid certificates while also checking the host needs pins to compare with. With
  // allowInvalidCertificates set, validatesDomainName at its default of true and mode None, any
  // call that names a domain is refused here.
  if (domain && allowInvalidCertificates && validatesDomainName &&
      (SSLPinningMode == SDPSSLPinningModeNone || noPins)) {
    ns::log("In order to validate a domain name for self signed certificates, you MUST use pinning.");
    return false;
  }

  // Must precede the evaluations below, which judge the chain by these policies. Without domain
  // validation the basic X.509 policy is used and the host plays no part.
  serverTrust->setPolicies({validatesDomainName ? sec::Policy::createSSL(true, domain)
                                                : sec::Policy::createBasicX509()});

  if (SSLPinningMode == SDPSSLPinningModeNone) {
    // With allowInvalidCertificates set, the short circuit accepts without evaluating the chain.
    return allowInvalidCertificates || trustIsValid(*serverTrust);
  }
  // In the pinning modes a failed evaluation is tolerated only with allowInvalidCertificates, and
  // the pins must still match.
  if (!trustIsValid(*serverTrust) && !allowInvalidCertificates) return false;

  if (SSLPinningMode == SDPSSLPinningModeCertificate) {
    std::vector<sec::CertificatePtr> anchors;
    if (pinnedCertificates_) {
      for (const auto& der : *pinnedCertificates_) {
        if (auto certificate = sec::Certificate::createWithData(der)) anchors.push_back(certificate);
      }
    }
    // The pinned certificates replace the anchors, so the second evaluation asks whether the chain
    // leads to one of them. allowInvalidCertificates does not excuse a failure here.
    serverTrust->setAnchorCertificates(std::move(anchors));
    if (!trustIsValid(*serverTrust)) return false;
    // From the anchor end down, so a pinned root accepts any leaf it signs.
    for (std::size_t i = serverTrust->certificateCount(); i-- > 0;) {
      // With three certificates i takes 2, 1, 0. The match is on the exact certificate bytes, so a
      // reissued certificate with the same key does not count.
      auto certificate = serverTrust->certificateAtIndex(i);
      if (certificate && pinnedCertificates_->count(certificate->copyData())) return true;
    }
    return false;
  }

  if (SSLPinningMode == SDPSSLPinningModePublicKey) {
    if (!pinnedPublicKeys_) return false;
    // A match anywhere in the chain is enough, so pinning an intermediate's key survives a change
    // of leaf. Certificates whose key cannot be read are skipped.
    for (std::size_t i = 0; i < serverTrust->certificateCount(); ++i) {
      auto key = publicKeyOf(serverTrust->certificateAtIndex(i));
      if (!key) continue;
      for (const auto& pinned : *pinnedPublicKeys_) {
        if (pinned->equals(*key)) return true;
      }
    }
    return false;
  }
  // The mode is a plain integer that may come from an archive, so a value outside the enum, such
  // as 7, is rejected.
  return false;
}

std::shared_ptr<SDPSecurityPolicy> SDPSecurityPolicy::copy() const {
  auto policy = std::make_shared<SDPSecurityPolicy>();
  policy->SSLPinningMode = SSLPinningMode;
  policy->allowInvalidCertificates = allowInvalidCertificates;
  policy->validatesDomainName = validatesDomainName;
  // Goes through the setter so that the copy computes its own public keys.
  policy->setPinnedCertificates(pinnedCertificates_);
  return policy;
}

void SDPSecurityPolicy::encodeWithCoder(ns::KeyedArchiver& coder) const {
  coder.encodeObject(ns::Value(static_cast<unsigned long long>(SSLPinningMode)), "SSLPinningMode");
  coder.encodeBool(allowInvalidCertificates, "allowInvalidCertificates");
  coder.encodeBool(validatesDomainName, "validatesDomainName");
  // The key is left out for nullopt, so decoding restores nullopt, while an empty set is written
  // as an empty array. Public keys are not archived, because decoding derives them again.
  if (pinnedCertificates_) {
    ns::Array certificates(pinnedCertificates_->begin(), pinnedCertificates_->end());
    coder.encodeObject(ns::Value(std::move(certificates)), "pinnedCertificates");
  }
}

std::shared_ptr<SDPSecurityPolicy> SDPSecurityPolicy::initWithCoder(ns::KeyedUnarchiver& coder) {
  auto policy = std::make_shared<SDPSecurityPolicy>();
  if (coder.containsValueForKey("SSLPinningMode")) {
    policy->SSLPinningMode = coder.decodeObjectForKey("SSLPinningMode").unsignedLongLongValue();
  }
  // The presence check keeps the fresh policy's default when the key is absent; for
  // validatesDomainName below that default is true.
  if (coder.containsValueForKey("allowInvalidCertificates")) {
    policy->allowInvalidCertificates = coder.decodeBoolForKey("allowInvalidCertificates");
  }
  if (coder.containsValueForKey("validatesDomainName")) {
    policy->validatesDomainName = coder.decodeBoolForKey("validatesDomainName");
  }
  const ns::Value pinned = coder.decodeObjectForKey("pinnedCertificates");
  if (const auto* items = pinned.asArray()) {
    std::set<ns::Data> certificates;
    for (const auto& item : *items) {
      // Items that are not data are dropped, and the rest are still pinned.
      if (const auto* data = item.asData()) certificates.insert(*data);
    }
    policy->setPinnedCertificates(std::move(certificates));
  }
  return policy;
}
