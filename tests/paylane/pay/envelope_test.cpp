// Sealing gateway requests and opening replies: frame layout, round trips through the gateway's
// opener, the strict public-key reader, and refusal of bad input.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>

#include "PayFixture.h"
#include "paylane/pay/APKKeychainBindings.h"
#include "paylane/pay/APPayKeys.h"
#include "paylane/pay/envelope/APaySecurity.h"
#include "paylane/pay/envelope/PaymentEnvelope.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/Gzip.h"
#include "platform/security/Rsa.h"
#include "testing/GatewayEnvelope.h"

namespace {

// 24 characters, the length of a three-part triple DES key.
const std::string kSessionKey = "0123456789abcdefghijklmn";

// Made on first use and shared by all tests here, since generating a key is slow. Its 1024 bits
// give the 128-byte RSA block that the frame sizes below count on.
const cc::RsaKey& gatewayKey() {
  static const cc::RsaKey key = *cc::RsaKey::generate(1024);
  return key;
}

ns::Data bytesOf(const std::string& s) { return ns::dataFromString(s); }

// Repeatable bytes 1, 8, 15 and so on. As 7 is odd, the sequence repeats only after 256 bytes, so
// shifted or swapped blocks would show.
ns::Data pattern(std::size_t n) {
  ns::Data d(n);
  for (std::size_t i = 0; i < n; ++i) d[i] = static_cast<std::uint8_t>(i * 7 + 1);
  return d;
}

class EnvelopeTest : public paytest::PayTest {
 protected:
  // Saves the public half of gatewayKey(), so frames sealed by these tests can be opened with the
  // private half. The member below is initialised before this body runs.
  EnvelopeTest() { security->savePublicKey(testkit::publicKeyText(gatewayKey())); }

  // Gives an empty optional when the data or the stored public key cannot be sealed.
  std::optional<ns::Data> seal(const ns::Data& data, const std::string& key = kSessionKey) {
    return security->encryptData(data, APTaskInfoData::withSessionKey(key));
  }

  std::shared_ptr<APaySecurity> security = APaySecurity::sharedSecurity();
};

// A frame is a five-digit RSA length, the 128-byte RSA block, a five-digit cipher length and the
// cipher block: 5 + 128 + 5 = 138 bytes besides the cipher.
TEST_F(EnvelopeTest, SealedBlockLayoutAndRoundTrip) {
  struct Case {
    std::size_t length;
    std::size_t cipherLength;
  };
  // Padding adds 1 to 8 bytes, so a length that is already a multiple of 8 grows by a whole block:
  // 8 becomes 16, and empty data still gives 8.
  for (Case c : {Case{0, 8}, Case{7, 8}, Case{8, 16}, Case{100, 104}}) {
    SCOPED_TRACE(c.length);
    ns::Data data = pattern(c.length);
    auto sealed = seal(data);
    ASSERT_TRUE(sealed);
    ASSERT_EQ(sealed->size(), c.cipherLength + 138);
    // Five digits and the terminating zero.
    char header[6] = {};
    std::snprintf(header, sizeof header, "%05zu", c.cipherLength);
    EXPECT_EQ(std::string(sealed->begin(), sealed->begin() + 5), "00128");
    EXPECT_EQ(std::string(sealed->begin() + 133, sealed->begin() + 138), header);

    auto opened = testkit::openSealedEnvelope(*sealed, gatewayKey());
    ASSERT_TRUE(opened.envelope) << opened.error;
    EXPECT_EQ(opened.envelope->sessionKey, kSessionKey);
    EXPECT_EQ(opened.envelope->data, data);
  }
}

TEST_F(EnvelopeTest, RsaBlockCarriesPaddedSessionKey) {
  auto first = testkit::openSealedEnvelope(*seal(pattern(100)), gatewayKey());
  auto second = testkit::openSealedEnvelope(*seal(pattern(100)), gatewayKey());
  ASSERT_TRUE(first.envelope && second.envelope);
  // Same key and data: the same cipher block; fresh padding: a different RSA block.
  EXPECT_EQ(first.envelope->cipherBlock, second.envelope->cipherBlock);
  EXPECT_NE(first.envelope->rsaBlock, second.envelope->rsaBlock);

  // Decrypting without removing the padding exposes the raw block, whose layout the checks below
  // spell out: 0, 2, 101 padding bytes, 0, then the 24 key bytes, 128 in all.
  auto em = cc::rsaDecrypt(gatewayKey(), first.envelope->rsaBlock, cc::RsaPadding::none);
  ASSERT_TRUE(em.ok());
  ASSERT_EQ(em.data.size(), 128u);
  EXPECT_EQ(em.data[0], 0x00);
  EXPECT_EQ(em.data[1], 0x02);
  // A zero among these bytes would end the padding early and make the opener take the key from the
  // wrong place.
  for (std::size_t i = 2; i < 103; ++i) EXPECT_NE(em.data[i], 0) << i;
  EXPECT_EQ(em.data[103], 0x00);
  EXPECT_EQ(std::string(em.data.begin() + 104, em.data.end()), kSessionKey);
}

// The envelope carries bytes without knowing whether they are compressed: the caller zips before
// sealing and unzips after opening.
TEST_F(EnvelopeTest, GzippedParametersRoundTrip) {
  ns::Data params = bytesOf(std::string(3000, 'p') + "{\"k\":\"v\"}");
  for (bool zipped : {false, true}) {
    SCOPED_TRACE(zipped);
    ns::Data payload = zipped ? *ns::gzip(params) : params;
    auto opened = testkit::openSealedEnvelope(*seal(payload), gatewayKey());
    ASSERT_TRUE(opened.envelope) << opened.error;
    ns::Data data = zipped ? *ns::gunzip(opened.envelope->data) : opened.envelope->data;
    EXPECT_EQ(data, params);
  }
}

// A reply is a bare cipher block without the frame's length fields or RSA block; the client
// already holds the session key it sent.
TEST_F(EnvelopeTest, RepliesOpenWithTheRequestKeyOnly) {
  ns::Data reply = bytesOf("{\"end_code\":\"0\"}");
  auto cipher = testkit::sealReply(reply, kSessionKey);
  ASSERT_TRUE(cipher);
  auto info = APTaskInfoData::withSessionKey(kSessionKey);
  EXPECT_EQ(security->decryptData(*cipher, info), reply);
  // An empty reply opens to empty data, which is different from the empty optional that means
  // failure.
  EXPECT_EQ(security->decryptData(*testkit::sealReply({}, kSessionKey), info), ns::Data{});

  // This key and block give padding that does not check (fixed inputs, so never flaky).
  EXPECT_FALSE(
      security->decryptData(*cipher, APTaskInfoData::withSessionKey("ZZZZZZZZZZZZZZZZZZZZZZZZ")));
  // The 16-byte reply is sealed as 24 bytes; the 23 left here are not whole 8-byte blocks.
  ns::Data cut(cipher->begin(), cipher->end() - 1);
  EXPECT_FALSE(security->decryptData(cut, info));
  // Even an empty reply is sealed as one padded block, so no bytes at all cannot be a reply.
  EXPECT_FALSE(security->decryptData({}, info));
}

TEST_F(EnvelopeTest, SealRefusesWhatTheFrameCannotHold) {
  EXPECT_TRUE(seal(pattern(99991)));  // D = 99992, the largest five-digit field that fits
  // 99992 is a multiple of 8, so padding brings it to 100000, which needs six digits.
  EXPECT_FALSE(seal(pattern(99992)));

  // A 2048-bit key would need a 256-byte RSA block.
  security->savePublicKey(testkit::publicKeyText(*cc::RsaKey::generate(2048)));
  EXPECT_FALSE(seal(pattern(10)));
}

// Saving does not check the key; a bad one shows only when something is sealed. It stays stored
// after a failure, so sealing goes on failing until another key is saved.
TEST_F(EnvelopeTest, BadStoredKeyFailsEverySealUntilReplaced) {
  security->savePublicKey(std::string("not base64 at all"));
  EXPECT_FALSE(seal(pattern(10)));
  EXPECT_FALSE(seal(pattern(10)));
  security->savePublicKey(std::nullopt);  // ignored
  EXPECT_EQ(security->publicKey(), "not base64 at all");
  // A key far longer than any buffer is refused, not overrun.
  security->savePublicKey(std::string(5000, 'A'));
  EXPECT_FALSE(seal(pattern(10)));
  security->savePublicKey(testkit::publicKeyText(gatewayKey()));
  EXPECT_TRUE(seal(pattern(10)));

  // Without a stored key the built-in one is used. It must itself pass the strict reader and have
  // the 128-byte modulus the frame needs.
  APKKeychainBindings::sharedKeychainBindings()->removeObjectForKey(APPayKeys::kPublicKey);
  EXPECT_EQ(security->publicKey(), APaySecurity::builtInPublicKey());
  RSAPublicKeyRecord record;
  EXPECT_EQ(readRSAPublicKey(record, APaySecurity::builtInPublicKey()), 0);
  EXPECT_EQ(record.length, 128);
  EXPECT_EQ(std::string(APaySecurity::builtInPublicKey()).size(), 216u);
}

// The size argument works both ways: it brings the buffer's capacity in and takes the needed size
// out. 20 bytes of data pad to 24, and the frame adds 138, giving 162.
TEST_F(EnvelopeTest, RoutinesReportNeededSizes) {
  ns::Data data = pattern(20);
  auto info = APTaskInfoData::withSessionKey(kSessionKey);
  const std::string key = testkit::publicKeyText(gatewayKey());
  std::int32_t size = 0;
  EXPECT_EQ(sealPaymentEnvelope(nullptr, &size, data.data(), 20, info, key),
            kEnvelopeBufferTooSmall);
  EXPECT_EQ(size, 24 + 138);
  ns::Data small(100);
  size = 100;
  EXPECT_EQ(sealPaymentEnvelope(small.data(), &size, data.data(), 20, info, key),
            kEnvelopeBufferTooSmall);
  EXPECT_EQ(size, 162);
  // Must be cleared, as the call before left 162 in it, which would count as enough room.
  size = 0;
  EXPECT_EQ(tripleDESCipher(nullptr, &size, data.data(), 20, TripleDESDirection::encrypt,
                            info.bytes.data()),
            kEnvelopeBufferTooSmall);
  EXPECT_EQ(size, 24);
  // The size is now 24 from the call before, so the room looks sufficient but there is no buffer:
  // a plain failure, not a request for a larger one.
  EXPECT_EQ(tripleDESCipher(nullptr, &size, data.data(), 20, TripleDESDirection::encrypt,
                            info.bytes.data()),
            kEnvelopeFailure);
  size = 0;
  // The key is judged before the size, so a bad key is a failure even when the buffer is too small
  // as well.
  EXPECT_EQ(rsaSealSessionKey(nullptr, &size, kSessionKey, "bad"), kEnvelopeFailure);
  EXPECT_EQ(rsaSealSessionKey(nullptr, &size, kSessionKey, key), kEnvelopeBufferTooSmall);
  EXPECT_EQ(size, 128);
}

// --- The public-key reader, on hand-made DER around the test key's numbers.

ns::Data der(std::uint8_t tag, const ns::Data& contents, int lengthBytes = 0) {
  ns::Data out{tag};
  const std::size_t n = contents.size();
  // With lengthBytes 0 the shortest form is chosen: a length below 128 is a single byte, while 300
  // becomes 82 01 2C, where 82 says that two length bytes follow. A nonzero lengthBytes forces
  // that many, zeros in front included.
  if (lengthBytes == 0 && n < 0x80) {
    out.push_back(static_cast<std::uint8_t>(n));
  } else {
    if (lengthBytes == 0) lengthBytes = n < 0x100 ? 1 : 2;
    out.push_back(static_cast<std::uint8_t>(0x80 + lengthBytes));
    for (int i = lengthBytes - 1; i >= 0; --i)
      out.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
  }
  out.insert(out.end(), contents.begin(), contents.end());
  return out;
}

ns::Data cat(std::initializer_list<ns::Data> parts) {
  ns::Data out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

ns::Data integerOf(const char* param) {
  // Starts as null so that OpenSSL allocates the number, which this function then owns and must
  // free.
  BIGNUM* bn = nullptr;
  EXPECT_EQ(EVP_PKEY_get_bn_param(gatewayKey().get(), param, &bn), 1);
  ns::Data bytes(static_cast<std::size_t>(BN_num_bytes(bn)));
  BN_bn2bin(bn, bytes.data());
  BN_free(bn);
  // DER integers are signed, so a leading zero keeps a number with its top bit set from reading as
  // negative. The 1024-bit modulus therefore takes 129 bytes.
  if (bytes.front() & 0x80) bytes.insert(bytes.begin(), 0);
  return bytes;
}

// The parts of an encoded public key. Left alone they rebuild the test key's own text; a test
// changes one part to get a key that is wrong in just that way.
struct SpkiParts {
  ns::Data oid = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01};
  bool withNull = true;
  ns::Data modulus = integerOf(OSSL_PKEY_PARAM_RSA_N);
  ns::Data exponent = integerOf(OSSL_PKEY_PARAM_RSA_E);
  // 0 takes the shortest length form; another value forces that many length bytes on the outer
  // sequence.
  int outerLengthBytes = 0;
  // Placed after the outer sequence and not counted in its length.
  ns::Data trailing;

  // Built from the inside out, because each element's length depends on its finished contents.
  std::string text() const {
    ns::Data alg = cat({der(0x06, oid), withNull ? ns::Data{0x05, 0x00} : ns::Data{}});
    ns::Data rsa = der(0x30, cat({der(0x02, modulus), der(0x02, exponent)}));
    // The leading zero byte of a bit string says that no bits of its last byte are unused.
    ns::Data bits = der(0x03, cat({ns::Data{0x00}, rsa}));
    return ns::base64::encode(
        cat({der(0x30, cat({der(0x30, alg), bits}), outerLengthBytes), trailing}));
  }
};

TEST(PublicKeyReaderTest, AcceptsAndRefuses) {
  const std::string good = SpkiParts().text();
  // Proves the hand-made encoding equals the real one first; otherwise the refusals below could
  // come from a mistake in the builder.
  ASSERT_EQ(good, testkit::publicKeyText(gatewayKey()));

  std::string withCrLf, withLf;
  for (std::size_t i = 0; i < good.size(); i += 64) {
    withCrLf += good.substr(i, 64) + "\r\n";
    withLf += good.substr(i, 64) + "\n";
  }
  // Applies one change to an otherwise good key, so a refusal can be put down to that change.
  auto mutated = [](auto change) {
    SpkiParts parts;
    change(parts);
    return parts.text();
  };

  struct Case {
    std::string name;
    std::string text;
    bool accepted;
  };
  // Line breaks are accepted as LF or CR LF, but a lone CR or a space is refused. The numbers are
  // checked too: an RSA modulus and exponent are odd, and an exponent of 1 would leave the data
  // unencrypted.
  const std::vector<Case> cases = {
      {"plain", good, true},
      {"CR LF line breaks", withCrLf, true},
      {"LF line breaks", withLf, true},
      {"no NULL parameter", mutated([](SpkiParts& p) { p.withNull = false; }), true},
      {"bytes after the key", mutated([](SpkiParts& p) {
         p.trailing = {0x01, 0x02, 0x03};
       }),
       true},
      {"space", good.substr(0, 10) + " " + good.substr(10), false},
      {"lone CR", good.substr(0, 10) + "\r" + good.substr(10), false},
      {"byte above 0x7F", good.substr(0, 10) + "\xC3\xA9" + good.substr(10), false},
      {"data after padding", "QQ==" + good, false},
      {"three pads", good.substr(0, good.size() - 4) + "Q===", false},
      {"three length bytes", mutated([](SpkiParts& p) { p.outerLengthBytes = 3; }), false},
      {"even exponent", mutated([](SpkiParts& p) {
         // 65536, one less than the common exponent 65537 and even.
         p.exponent = {0x01, 0x00, 0x00};
       }),
       false},
      {"one-bit exponent", mutated([](SpkiParts& p) { p.exponent = {0x01}; }), false},
      {"even modulus", mutated([](SpkiParts& p) { p.modulus.back() &= 0xFE; }), false},
      {"empty modulus", mutated([](SpkiParts& p) { p.modulus.clear(); }), false},
      {"other algorithm", mutated([](SpkiParts& p) { p.oid.back() = 0x05; }), false},
      {"not DER", ns::base64::encode(std::string("hello world!")), false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    // Fresh for each case, so the check for an empty modulus shows that a refused key leaves none
    // behind, even when the fault lies in the exponent that follows it.
    RSAPublicKeyRecord record;
    int result = readRSAPublicKey(record, c.text);
    EXPECT_EQ(result == 0, c.accepted) << c.name;
    if (c.accepted)
      EXPECT_EQ(record.length, 128) << c.name;
    else
      EXPECT_TRUE(record.modulus.empty()) << c.name;
  }
}

// The 30 data bytes pad to 32, so the frame is 170 bytes long and its cipher length field, at 133
// to 137, reads 00032. The edits aim at these positions: a 9 at 137 claims 39 bytes where 32
// follow.
TEST_F(EnvelopeTest, GatewayOpenerRefusesDamagedFrames) {
  ns::Data sealed = *seal(pattern(30));
  // The untouched frame opens, so each refusal below is due to its damage.
  ASSERT_TRUE(testkit::openSealedEnvelope(sealed, gatewayKey()).envelope);
  // Works on a copy, so the damage of one case does not reach the next.
  auto edit = [&](auto change) {
    ns::Data copy = sealed;
    change(copy);
    return copy;
  };
  const std::vector<std::pair<std::string, ns::Data>> cases = {
      {"empty", {}},
      {"three bytes", bytesOf("001")},
      {"letters in RSA length", edit([](ns::Data& d) { d[2] = 'x'; })},
      {"RSA length not the key's", edit([](ns::Data& d) { d[4] = '7'; })},
      {"cut inside RSA block", ns::Data(sealed.begin(), sealed.begin() + 60)},
      {"cut inside cipher length", ns::Data(sealed.begin(), sealed.begin() + 135)},
      {"cipher length too long", edit([](ns::Data& d) { d[137] = '9'; })},
      {"trailing byte", edit([](ns::Data& d) { d.push_back(0); })},
      {"cipher not whole blocks", edit([](ns::Data& d) {
         // Drops a byte and sets the length to 00031 to match, so the length check passes and only
         // the whole-block rule can refuse it.
         d.pop_back();
         d[136] = '3';
         d[137] = '1';
       })},
  };
  for (const auto& [name, bytes] : cases) {
    auto result = testkit::openSealedEnvelope(bytes, gatewayKey());
    EXPECT_FALSE(result.envelope) << name;
    EXPECT_FALSE(result.error.empty()) << name;
  }
}

}  // namespace
