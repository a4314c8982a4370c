/*
 * Tests RSA keys and encryption through cc::RsaKey and the cc::rsa functions, calling OpenSSL
 * directly where raw key numbers or a key of another kind are needed. One 1024-bit private key is
 * generated for the suite and shared read-only through key(), so the tests do not each pay for
 * generating one. They seal with the public half, open with the private half, and check how keys
 * are written, read back and refused. The sizes follow from the key: 1024 bits make 128-byte
 * blocks, and PKCS#1 v1.5 padding takes at least 11 bytes, leaving at most 117 for the message.
 */
#include "platform/security/Rsa.h"

#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include "platform/security/Digest.h"

namespace {

using cc::CryptStatus;
using cc::RsaKey;
using cc::RsaKeyFormat;

class Rsa : public testing::Test {
 protected:
  // Runs once, before the first test of the suite, so tests must not change the key. It is held by
  // pointer so that TearDownTestSuite can free it before static destructors and exit handlers run.
  static void SetUpTestSuite() { key_ = new RsaKey(*RsaKey::generate(1024)); }
  static void TearDownTestSuite() {
    delete key_;
    key_ = nullptr;
  }
  static const RsaKey& key() { return *key_; }

  // The base64 body of a PEM text: the form servers hand keys out in.
  static std::string bareBase64(const std::string& pem, bool keepLineBreaks) {
    std::string body;
    std::size_t start = pem.find('\n') + 1;
    const std::size_t end = pem.find("-----END");
    for (char c : pem.substr(start, end - start)) {
      if (c != '\n' || keepLineBreaks) body += c == '\n' ? "\r\n" : std::string(1, c);
    }
    return body;
  }

  static RsaKey* key_;
};

RsaKey* Rsa::key_ = nullptr;

TEST_F(Rsa, EncryptsWithThePublicKeyAndOpensWithThePrivateKey) {
  const RsaKey publicKey = key().publicKey();
  EXPECT_FALSE(publicKey.isPrivate());
  EXPECT_EQ(publicKey.bits(), 1024);
  ASSERT_EQ(publicKey.blockSize(), 128u);

  // 117 is the longest message that fits, 128 - 11. An empty message is valid too, and the sealed
  // size is one full block whatever the length.
  for (std::size_t length : {0u, 1u, 24u, 117u}) {
    SCOPED_TRACE(length);
    const ns::Data message(length, 'k');
    auto sealed = cc::rsaEncrypt(publicKey, message);
    ASSERT_TRUE(sealed.ok()) << cc::describe(sealed.status);
    EXPECT_EQ(sealed.data.size(), 128u);
    EXPECT_EQ(cc::rsaDecrypt(key(), sealed.data).data, message);
  }

  // The padding is random: the same message seals differently each time.
  const std::string sessionKey = "0123456789abcdefghijklmn";
  auto first = cc::rsaEncrypt(publicKey, sessionKey);
  auto second = cc::rsaEncrypt(publicKey, sessionKey);
  EXPECT_NE(first.data, second.data);

  // The raw block shows the PKCS#1 v1.5 layout: 00 02, non-zero padding, 00, message.
  auto raw = cc::rsaDecrypt(key(), first.data, cc::RsaPadding::none);
  ASSERT_EQ(raw.data.size(), 128u);
  EXPECT_EQ(raw.data[0], 0x00);
  EXPECT_EQ(raw.data[1], 0x02);
  // The message has 24 bytes, so 128 - 3 - 24 = 101 padding bytes fill positions 2 to 102. The
  // separator is then at 103 and the message starts at 104.
  for (std::size_t i = 2; i < 2 + 101; ++i) EXPECT_NE(raw.data[i], 0x00) << i;
  EXPECT_EQ(raw.data[103], 0x00);
  EXPECT_EQ(ns::stringFromData(ns::Data(raw.data.begin() + 104, raw.data.end())), sessionKey);

  // A raw block built by hand encrypts with no padding and opens with PKCS#1 padding.
  auto manual = cc::rsaEncrypt(publicKey, raw.data, cc::RsaPadding::none);
  ASSERT_TRUE(manual.ok());
  EXPECT_EQ(ns::stringFromData(cc::rsaDecrypt(key(), manual.data).data), sessionKey);
}

TEST_F(Rsa, RefusesWrongSizesAndKeys) {
  const RsaKey publicKey = key().publicKey();
  const auto sealed = cc::rsaEncrypt(publicKey, "secret").data;
  ns::Data tampered = sealed;
  // Flips a single bit in the middle of the block and keeps the length, so the size check cannot
  // be what stops it.
  tampered[64] ^= 0x40;
  struct Case {
    const char* what;
    cc::CryptResult result;
    CryptStatus expected;
  };
  // The numbers sit just past the limits: 118 is one over 117, 127 is one short of a block, and
  // 200 is one block plus 72 bytes. 128 bytes of 0xff are the largest number a block can hold, so
  // it is not below the modulus.
  const Case cases[] = {
      {"message over k - 11", cc::rsaEncrypt(publicKey, ns::Data(118, 1)),
       CryptStatus::dataTooLong},
      {"raw block of the wrong size",
       cc::rsaEncrypt(publicKey, ns::Data(127, 1), cc::RsaPadding::none),
       CryptStatus::alignmentError},
      {"raw number above the modulus",
       cc::rsaEncrypt(publicKey, ns::Data(128, 0xff), cc::RsaPadding::none),
       CryptStatus::dataTooLong},
      {"decrypt with a public key", cc::rsaDecrypt(publicKey, sealed), CryptStatus::keySizeError},
      {"short cipher block", cc::rsaDecrypt(key(), ns::Data(sealed.begin(), sealed.end() - 1)),
       CryptStatus::alignmentError},
      {"partial blocks", cc::rsaDecryptBlocks(key(), ns::Data(200, 1)),
       CryptStatus::alignmentError},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.result.status, c.expected) << c.what << ": " << cc::describe(c.result.status);
    EXPECT_TRUE(c.result.data.empty()) << c.what;
  }
  // A damaged block never opens to the original message.
  auto opened = cc::rsaDecrypt(key(), tampered);
  // Compares the bytes and not the status: a damaged block can by chance still look correctly
  // padded and open to other bytes, so an error code is not certain.
  EXPECT_NE(opened.data, ns::dataFromString("secret"));
}

TEST_F(Rsa, EncryptsLongInputsBlockByBlock) {
  ns::Data message(300);
  // The values wrap after 255, and bytes 117 or 234 places apart always differ, so blocks joined
  // in the wrong order would not compare equal.
  for (std::size_t i = 0; i < message.size(); ++i) message[i] = static_cast<std::uint8_t>(i);
  auto sealed = cc::rsaEncryptBlocks(key().publicKey(), message);
  ASSERT_TRUE(sealed.ok());
  EXPECT_EQ(sealed.data.size(), 3u * 128u);  // 117 + 117 + 66
  EXPECT_EQ(cc::rsaDecryptBlocks(key(), sealed.data).data, message);
  // No input means no blocks, so the output is empty. rsaEncrypt differs: it seals an empty
  // message into a full block.
  EXPECT_TRUE(cc::rsaEncryptBlocks(key(), ns::Data{}).data.empty());
}

TEST_F(Rsa, ReadsKeysFromEveryTextForm) {
  const ns::Data message = ns::dataFromString("read back");
  for (auto format : {RsaKeyFormat::subjectPublicKeyInfo, RsaKeyFormat::pkcs1PublicKey,
                      RsaKeyFormat::pkcs8PrivateKey, RsaKeyFormat::pkcs1PrivateKey}) {
    const bool isPrivate =
        format == RsaKeyFormat::pkcs8PrivateKey || format == RsaKeyFormat::pkcs1PrivateKey;
    // The shared key is private and so can be written in the public forms as well, which lets one
    // loop cover the four formats.
    const ns::Data der = key().der(format);
    const std::string pem = key().pem(format);
    ASSERT_FALSE(der.empty());
    // Full PEM, base64 on one line, and base64 with line breaks. In the trace below, reader 0 is
    // DER, reader 1 is PEM, and readers 2 to 4 are these texts in order.
    const std::string forms[] = {pem, bareBase64(pem, false), bareBase64(pem, true)};
    std::vector<std::optional<RsaKey>> read;
    if (isPrivate) {
      read.push_back(RsaKey::privateKeyFromDer(der));
      read.push_back(RsaKey::privateKeyFromPem(pem));
      for (const auto& text : forms) read.push_back(RsaKey::privateKeyFromText(text));
    } else {
      read.push_back(RsaKey::publicKeyFromDer(der));
      read.push_back(RsaKey::publicKeyFromPem(pem));
      for (const auto& text : forms) read.push_back(RsaKey::publicKeyFromText(text));
    }
    for (std::size_t i = 0; i < read.size(); ++i) {
      SCOPED_TRACE(testing::Message() << pem.substr(0, 30) << " reader " << i);
      ASSERT_TRUE(read[i]);
      EXPECT_EQ(read[i]->isPrivate(), isPrivate);
      // Both sides are written in the same public form, so keys can be compared whatever format
      // they were read from. This covers the public numbers; the round trip below tests the
      // private part.
      EXPECT_EQ(read[i]->der(RsaKeyFormat::subjectPublicKeyInfo),
                key().der(RsaKeyFormat::subjectPublicKeyInfo));
      if (isPrivate) {
        auto sealed = cc::rsaEncrypt(key(), message);
        EXPECT_EQ(cc::rsaDecrypt(*read[i], sealed.data).data, message);
      } else {
        auto sealed = cc::rsaEncrypt(*read[i], message);
        EXPECT_EQ(cc::rsaDecrypt(key(), sealed.data).data, message);
      }
    }
  }
  // The SPKI form carries the rsaEncryption algorithm identifier; PKCS#1 does not.
  const std::string spki = cc::hexString(key().der(RsaKeyFormat::subjectPublicKeyInfo));
  // In the searched text 06 is the DER tag for an object identifier, 09 its length, and the nine
  // bytes after it are the identifier. The PKCS#1 check looks for a shorter prefix, which rules
  // out more.
  EXPECT_NE(spki.find("06092a864886f70d010101"), std::string::npos);
  EXPECT_EQ(cc::hexString(key().der(RsaKeyFormat::pkcs1PublicKey)).find("2a864886f70d"),
            std::string::npos);
  // A public key has no private numbers to write, so the result is empty and not a partial key.
  EXPECT_TRUE(key().publicKey().der(RsaKeyFormat::pkcs8PrivateKey).empty());
}

TEST_F(Rsa, BuildsAPublicKeyFromItsNumbers) {
  // The pointers must start as null: EVP_PKEY_get_bn_param then allocates the numbers, and the
  // caller has to free them with BN_free once the bytes are copied out.
  BIGNUM* n = nullptr;
  BIGNUM* e = nullptr;
  ASSERT_EQ(EVP_PKEY_get_bn_param(key().get(), OSSL_PKEY_PARAM_RSA_N, &n), 1);
  ASSERT_EQ(EVP_PKEY_get_bn_param(key().get(), OSSL_PKEY_PARAM_RSA_E, &e), 1);
  ns::Data modulus(static_cast<std::size_t>(BN_num_bytes(n)) + 1, 0);  // one leading zero
  // BN_bn2bin writes no leading zeros, so writing from index 1 keeps the extra zero in front. The
  // modulus is then 129 bytes long, yet the key built from it must still report 128-byte blocks.
  BN_bn2bin(n, modulus.data() + 1);
  ns::Data exponent(static_cast<std::size_t>(BN_num_bytes(e)));
  BN_bn2bin(e, exponent.data());
  BN_free(n);
  BN_free(e);

  auto built = RsaKey::publicKeyFromComponents(modulus, exponent);
  ASSERT_TRUE(built);
  EXPECT_EQ(built->blockSize(), 128u);
  auto sealed = cc::rsaEncrypt(*built, "by numbers");
  EXPECT_EQ(ns::stringFromData(cc::rsaDecrypt(key(), sealed.data).data), "by numbers");
  EXPECT_FALSE(RsaKey::publicKeyFromComponents(ns::Data{}, exponent));
  EXPECT_FALSE(RsaKey::publicKeyFromComponents(modulus, ns::Data{0}));
}

TEST_F(Rsa, RefusesTextThatIsNotAnRsaKey) {
  const ns::Data spki = key().der(RsaKeyFormat::subjectPublicKeyInfo);
  const std::string pem = key().pem(RsaKeyFormat::subjectPublicKeyInfo);
  const std::string privatePem = key().pem(RsaKeyFormat::pkcs8PrivateKey);
  const std::string base64 = bareBase64(pem, false);
  ns::Data trailing = spki;
  trailing.push_back(0);

  EVP_PKEY* ec = EVP_EC_gen("P-256");
  ASSERT_NE(ec, nullptr);
  unsigned char* ecDer = nullptr;
  // Given a null pointer, i2d_PUBKEY allocates the buffer itself. The bytes are copied into ecSpki
  // before OPENSSL_free releases it.
  const int ecLength = i2d_PUBKEY(ec, &ecDer);
  const ns::Data ecSpki(ecDer, ecDer + ecLength);
  OPENSSL_free(ecDer);
  EVP_PKEY_free(ec);

  struct DerCase {
    const char* what;
    ns::Data der;
  };
  // The elliptic-curve row is a well-formed public key of the wrong kind, so it is the algorithm
  // that must be refused, not the encoding. Each row goes through both the public and the private
  // reader.
  const DerCase derCases[] = {
      {"empty", {}},
      {"truncated", ns::Data(spki.begin(), spki.end() - 1)},
      {"trailing byte", trailing},
      {"elliptic-curve key", ecSpki},
      {"junk", ns::dataFromString("not a key at all")},
  };
  for (const auto& c : derCases) {
    EXPECT_FALSE(RsaKey::publicKeyFromDer(c.der)) << c.what;
    EXPECT_FALSE(RsaKey::privateKeyFromDer(c.der)) << c.what;
  }

  // The first 40 characters are valid base64 for 30 bytes, so that row must fail on the cut-off
  // key structure. The "!" replaces a character and keeps the length, so that row fails on the
  // alphabet.
  const std::string textCases[] = {
      "",
      base64.substr(0, 40),                            // cut short
      base64.substr(0, 20) + "!" + base64.substr(21),  // a byte outside the alphabet
      base64 + "=A",                                   // data after padding
      privatePem,                                      // a private key where a public one is asked
      "-----BEGIN PUBLIC KEY-----\n" + base64,         // no end line
  };
  for (const auto& text : textCases) {
    EXPECT_FALSE(RsaKey::publicKeyFromText(text)) << text;
  }
  EXPECT_FALSE(RsaKey::privateKeyFromText(pem));
  // A 256-bit key is too small for generate, which returns an empty optional.
  EXPECT_FALSE(RsaKey::generate(256));
}

}  // namespace
