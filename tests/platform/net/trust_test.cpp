/*
 * Checks certificate parsing and chain evaluation against a small test PKI of root, intermediate
 * and several leaves. A trust object is built from a leaf-first chain and a policy, is given its
 * anchors, and is then evaluated; the chain it reports can change with that evaluation. In these
 * tests Unspecified is the result for a chain that passes, and RecoverableTrustFailure for one
 * that does not.
 */
#include "platform/security/Trust.h"

#include <gtest/gtest.h>

#include "testing/TestPki.h"

namespace {

using sec::TrustResultType;

sec::CertificatePtr cert(const testkit::PkiItem& item) {
  return sec::Certificate::createWithData(item.der());
}

class TrustTest : public ::testing::Test {
 protected:
  const testkit::TestPki& pki = testkit::TestPki::shared();

  // Sets the test root as the sole anchor, so the result does not depend on the certificates
  // installed on the machine. Leaving out the intermediate breaks the path from leaf to root.
  sec::TrustPtr trustFor(const testkit::PkiItem& leaf, std::optional<std::string> host,
                         bool withIntermediate = true) {
    std::vector<sec::CertificatePtr> chain{cert(leaf)};
    if (withIntermediate) chain.push_back(cert(pki.intermediate));
    auto trust = sec::Trust::createWithCertificates(chain, {sec::Policy::createSSL(true, host)});
    trust->setAnchorCertificates({cert(pki.root)});
    return trust;
  }
};

TEST_F(TrustTest, EvaluationResultsOverTheTestPki) {
  struct Case {
    const testkit::PkiItem* leaf;
    std::optional<std::string> host;
    TrustResultType expected;
  };
  for (const Case& c : std::vector<Case>{
           {&pki.leaf, "localhost", TrustResultType::Unspecified},
           {&pki.leaf, "127.0.0.1", TrustResultType::Unspecified},
           {&pki.leaf, "LOCALHOST", TrustResultType::Unspecified},
           {&pki.leaf, "other.example", TrustResultType::RecoverableTrustFailure},
           {&pki.leaf, "127.0.0.2", TrustResultType::RecoverableTrustFailure},
           {&pki.leaf, std::nullopt, TrustResultType::Unspecified},
           {&pki.wrongHost, "localhost", TrustResultType::RecoverableTrustFailure},
           {&pki.expired, "localhost", TrustResultType::RecoverableTrustFailure},
           {&pki.selfSigned, "localhost", TrustResultType::RecoverableTrustFailure},
       }) {
    auto trust = trustFor(*c.leaf, c.host);
    EXPECT_EQ(trust->evaluate(), c.expected)
        << c.leaf->cert.get() << " " << c.host.value_or("(none)") << " " << trust->failureReason();
  }
}

TEST_F(TrustTest, BasicPolicyChecksTheChainButNotTheHost) {
  // The same leaf fails for "localhost" under the SSL policy in the table above, so passing here
  // shows that the name is what failed there.
  auto trust = sec::Trust::createWithCertificates({cert(pki.wrongHost), cert(pki.intermediate)},
                                                  {sec::Policy::createBasicX509()});
  trust->setAnchorCertificates({cert(pki.root)});
  EXPECT_EQ(trust->evaluate(), TrustResultType::Unspecified);
}

TEST_F(TrustTest, MissingIntermediateAndUnknownRootFail) {
  // The root is trusted, but nothing supplied links the leaf to it.
  EXPECT_EQ(trustFor(pki.leaf, "localhost", false)->evaluate(),
            TrustResultType::RecoverableTrustFailure);
  auto trust = sec::Trust::createWithCertificates({cert(pki.leaf), cert(pki.intermediate)},
                                                  {sec::Policy::createSSL(true, "localhost")});
  trust->setAnchorCertificates({});  // trusts nothing
  EXPECT_EQ(trust->evaluate(), TrustResultType::RecoverableTrustFailure);
}

TEST_F(TrustTest, EvaluatedChainRunsFromLeafToAnchorAndKeysCompare) {
  auto trust = trustFor(pki.leaf, "localhost");
  EXPECT_EQ(trust->certificateCount(), 2u);  // before evaluation: what was given
  ASSERT_EQ(trust->evaluate(), TrustResultType::Unspecified);
  // Evaluation replaces the given list with the path it found: leaf at 0, intermediate, root at 2.
  // An index past the end gives null.
  ASSERT_EQ(trust->certificateCount(), 3u);  // the root joins although the server never sent it
  EXPECT_EQ(trust->certificateAtIndex(0)->copyData(), pki.leaf.der());
  EXPECT_EQ(trust->certificateAtIndex(2)->copyData(), pki.root.der());
  EXPECT_EQ(trust->certificateAtIndex(3), nullptr);
  EXPECT_EQ(trust->certificateAtIndex(2)->subjectSummary(), "Loopback Test Root");

  EXPECT_TRUE(trust->copyPublicKey()->equals(*cert(pki.leaf)->publicKey()));
  // The expired leaf has a key of its own, so this guards against a comparison that accepts any
  // two keys.
  EXPECT_FALSE(trust->copyPublicKey()->equals(*cert(pki.expired)->publicKey()));
}

TEST_F(TrustTest, BadInput) {
  EXPECT_EQ(sec::Certificate::createWithData({}), nullptr);
  EXPECT_EQ(sec::Certificate::createWithData(ns::dataFromString("not a certificate")), nullptr);
  // One extra byte after a valid certificate is enough to refuse it, so the encoding must fill the
  // data exactly.
  ns::Data trailing = pki.leaf.der();
  trailing.push_back(0);
  EXPECT_EQ(sec::Certificate::createWithData(trailing), nullptr);
  EXPECT_EQ(sec::Trust::createWithCertificates({}, {}), nullptr);
}

}  // namespace
