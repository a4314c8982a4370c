/*
 * Evaluates SDPSecurityPolicy against generated certificate chains without opening a connection.
 * The fixture makes the test root the system anchor for the whole suite, so chains under it count
 * as trusted and the self-signed certificate does not. trustFor() builds what a server would
 * present; a test sets mode, pins and flags on a policy and checks whether evaluateServerTrust()
 * accepts it. The last test follows the pinned keys, which are derived from the pinned
 * certificates, through copying, archiving and clearing.
 */
#include <gtest/gtest.h>

#include "httpclient/SDPSecurityPolicy.h"
#include "platform/foundation/Log.h"
#include "testing/TestPki.h"

namespace {

using testkit::PkiItem;
using testkit::TestPki;

class SecurityPolicyTest : public ::testing::Test {
 protected:
  // The anchors are static state of sec::Trust, so they are set once per suite and dropped again
  // in TearDownTestSuite, before other suites in the same binary run.
  static void SetUpTestSuite() {
    auto root = sec::Certificate::createWithData(TestPki::shared().root.der());
    sec::Trust::setSystemAnchorsForTesting(std::vector<sec::CertificatePtr>{root});
  }
  static void TearDownTestSuite() { sec::Trust::setSystemAnchorsForTesting(std::nullopt); }

  // The trust a server presenting this leaf (and its chain) would offer.
  static sec::TrustPtr trustFor(const PkiItem& leaf) {
    std::vector<sec::CertificatePtr> certificates;
    for (const auto& item : TestPki::shared().chainFor(leaf)) {
      certificates.push_back(sec::Certificate::createWithData(item.der()));
    }
    // The basic X.509 policy checks no host name, so a host check can only come from the policy
    // under test.
    return sec::Trust::createWithCertificates(certificates, {sec::Policy::createBasicX509()});
  }
};

TEST_F(SecurityPolicyTest, PolicyTableOverGeneratedChains) {
  const auto& pki = TestPki::shared();
  struct Row {
    const char* name;
    // 0 means no pinning, 1 pins public keys and 2 pins certificates. It is a plain integer so
    // that a row can also pass a mode that does not exist, which must be refused.
    std::uint64_t mode;
    bool allowInvalid;
    bool validatesDomain;
    std::optional<std::set<ns::Data>> pins;
    const PkiItem* leaf;
    bool accepted;
  };
  const std::set<ns::Data> leafPin{pki.leaf.der()};
  const std::set<ns::Data> rootPin{pki.root.der()};
  const std::set<ns::Data> selfPin{pki.selfSigned.der()};
  // A readable certificate that is not in the leaf's chain, so a refusal comes from the mismatch
  // and not from a bad pin.
  const std::set<ns::Data> otherPin{pki.wrongHost.der()};
  // A pin may match any certificate of the chain: the root pin alone accepts the leaf. Pinning
  // adds to the other checks and does not replace them, so the root pin still refuses the wrong
  // host, and a pinned self-signed certificate passes only with allowInvalid set.
  const Row rows[] = {
      {"default good", 0, false, true, std::nullopt, &pki.leaf, true},
      {"default wrong host", 0, false, true, std::nullopt, &pki.wrongHost, false},
      {"default self-signed", 0, false, true, std::nullopt, &pki.selfSigned, false},
      {"default expired", 0, false, true, std::nullopt, &pki.expired, false},
      {"no domain check, wrong host", 0, false, false, std::nullopt, &pki.wrongHost, true},
      {"allow invalid, no domain check", 0, true, false, std::nullopt, &pki.selfSigned, true},
      {"allow invalid, expired", 0, true, false, std::nullopt, &pki.expired, true},
      {"cert pin root and leaf", 2, false, true, std::set<ns::Data>{pki.root.der(), pki.leaf.der()},
       &pki.leaf, true},
      {"cert pin root only", 2, false, true, rootPin, &pki.leaf, true},
      {"cert pin other leaf", 2, false, true, otherPin, &pki.leaf, false},
      {"cert pin root, wrong host", 2, false, true, rootPin, &pki.wrongHost, false},
      {"cert pin self-signed allowed", 2, true, true, selfPin, &pki.selfSigned, true},
      {"cert pin self-signed refused", 2, false, true, selfPin, &pki.selfSigned, false},
      {"key pin leaf", 1, false, true, leafPin, &pki.leaf, true},
      {"key pin root", 1, false, true, rootPin, &pki.leaf, true},
      {"key pin other", 1, false, true, otherPin, &pki.leaf, false},
      {"key pin expired refused", 1, false, true, std::set<ns::Data>{pki.expired.der()},
       &pki.expired, false},
      {"key pin self-signed allowed", 1, true, true, selfPin, &pki.selfSigned, true},
      {"unknown mode", 7, false, true, leafPin, &pki.leaf, false},
  };
  // Policy and trust are built anew for each row, so nothing set on them during one evaluation
  // reaches the next.
  for (const auto& row : rows) {
    auto policy = SDPSecurityPolicy::policyWithPinningMode(row.mode, row.pins);
    policy->allowInvalidCertificates = row.allowInvalid;
    policy->validatesDomainName = row.validatesDomain;
    EXPECT_EQ(policy->evaluateServerTrust(trustFor(*row.leaf), std::string("localhost")),
              row.accepted)
        << row.name;
  }
}

TEST_F(SecurityPolicyTest, DefaultPolicyChecksHostAndAcceptsIpLiteral) {
  auto policy = SDPSecurityPolicy::defaultPolicy();
  EXPECT_EQ(policy->SSLPinningMode, 0u);
  EXPECT_FALSE(policy->allowInvalidCertificates);
  EXPECT_TRUE(policy->validatesDomainName);
  // The leaf is accepted for the loopback address as well as for localhost, so an address literal
  // goes through the host check like a name.
  EXPECT_TRUE(policy->evaluateServerTrust(trustFor(TestPki::shared().leaf), std::string("127.0.0.1")));
  EXPECT_FALSE(
      policy->evaluateServerTrust(trustFor(TestPki::shared().leaf), std::string("other.test")));
  EXPECT_FALSE(policy->evaluateServerTrust(nullptr, std::string("localhost")));
}

TEST_F(SecurityPolicyTest, DomainCheckWithInvalidCertificatesNeedsPinning) {
  for (std::uint64_t mode : {0u, 1u, 2u}) {
    // The pin set is present but empty, so modes 1 and 2 have nothing to compare with and are
    // refused like mode 0. The leaf is valid for localhost, so the refusal comes from the
    // settings; the table shows the same flags accepted once a matching pin is given.
    auto policy = SDPSecurityPolicy::policyWithPinningMode(mode, std::set<ns::Data>{});
    policy->allowInvalidCertificates = true;
    // Created inside the loop, so each mode has to log its own single line.
    ns::LogCapture capture;
    EXPECT_FALSE(policy->evaluateServerTrust(trustFor(TestPki::shared().leaf),
                                             std::string("localhost")))
        << mode;
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0],
              "In order to validate a domain name for self signed certificates, you MUST use "
              "pinning.");
  }
}

TEST_F(SecurityPolicyTest, PinnedKeysFollowPinnedCertificatesAndCopies) {
  const auto& pki = TestPki::shared();
  SDPSecurityPolicy policy;
  EXPECT_FALSE(policy.pinnedPublicKeys());
  // Unreadable data gives no key; the same certificate twice gives one.
  policy.setPinnedCertificates(std::set<ns::Data>{pki.leaf.der(), ns::dataFromString("junk")});
  ASSERT_TRUE(policy.pinnedPublicKeys());
  // Two entries went in, but the junk one yields no key.
  EXPECT_EQ(policy.pinnedPublicKeys()->size(), 1u);

  policy.SSLPinningMode = SDPSSLPinningModeCertificate;
  policy.allowInvalidCertificates = true;
  policy.validatesDomainName = false;
  auto copy = policy.copy();
  EXPECT_EQ(copy->SSLPinningMode, 2u);
  EXPECT_TRUE(copy->allowInvalidCertificates);
  EXPECT_FALSE(copy->validatesDomainName);
  EXPECT_EQ(copy->pinnedCertificates(), policy.pinnedCertificates());
  ASSERT_TRUE(copy->pinnedPublicKeys());
  EXPECT_EQ(copy->pinnedPublicKeys()->size(), 1u);

  auto archived = ns::KeyedArchiver::archivedDataWithRootObject(ns::Value(copy));
  ASSERT_TRUE(archived);
  auto decoded = ns::KeyedUnarchiver::unarchiveObjectWithData(*archived).asObject<SDPSecurityPolicy>();
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->SSLPinningMode, 2u);
  EXPECT_TRUE(decoded->allowInvalidCertificates);
  EXPECT_FALSE(decoded->validatesDomainName);
  EXPECT_EQ(decoded->pinnedCertificates(), policy.pinnedCertificates());
  // The keys must be there after decoding too, or key pinning would have nothing to compare with.
  ASSERT_TRUE(decoded->pinnedPublicKeys());
  EXPECT_EQ(decoded->pinnedPublicKeys()->size(), 1u);

  // Clearing the certificates clears the derived keys as well. The copy was made earlier and keeps
  // its own set.
  policy.setPinnedCertificates(std::nullopt);
  EXPECT_FALSE(policy.pinnedPublicKeys());
  EXPECT_TRUE(copy->pinnedPublicKeys());
}

}  // namespace
