/*
 * Checks the digest, HMAC, AES-128, triple DES and random functions of namespace cc, mainly
 * against fixed known answers and otherwise by round trips, output lengths and status codes.
 * Expected values are kept as hex: either fromHex turns the answer into bytes, or cc::hexString
 * turns the result into text. The AES tests share one key, IV and plain text, built at namespace
 * scope before a test body runs. The random test replaces the source behind cc::randomData and
 * passes nullptr at its end, an order that matters to whatever draws random bytes later in the
 * same run.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/security/Cipher.h"
#include "platform/security/Digest.h"
#include "platform/security/Hmac.h"
#include "platform/security/Random.h"

namespace {

// Reads two digits at a time, so "0b1c" gives 0x0b, 0x1c. The bound i + 1 < size keeps the pair
// inside the text and drops an odd last digit. std::stoi throws if a pair does not start with a
// hex digit; for the constants further down that would happen before the tests start.
ns::Data fromHex(std::string_view hex) {
  ns::Data out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

ns::Data repeated(std::uint8_t byte, std::size_t count) { return ns::Data(count, byte); }

TEST(Digest, KnownTexts) {
  struct Case {
    std::string input, md5, sha1, sha256;
  };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
       "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d",
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6",
       "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12",
       "d7a8fbb307d7809469ca9abcb0082e4f8d5651e46d3cdb762d02d0bf37c9e592"},
      {"Sensors", "af29aa178ae43211319e28f627e96590", "711bf3598846f8146aa1de086120bf0e2e28716b",
       "76140e34f635bb941ff5b06eb58aa6c34d688acd2c6c72d4ded71b0d7410b287"},
  };
  for (const auto& c : cases) {
    // The loop repeats the same lines for each row, so the trace is what tells which input failed.
    SCOPED_TRACE(c.input);
    EXPECT_EQ(cc::md5Hex(c.input), c.md5);
    EXPECT_EQ(cc::sha1Hex(c.input), c.sha1);
    EXPECT_EQ(cc::sha256Hex(c.input), c.sha256);
    // Bytes and text of the same content digest alike.
    EXPECT_EQ(cc::sha1(ns::dataFromString(c.input)), fromHex(c.sha1));
  }
  // Measures the raw digest, 16 bytes for MD5, not the hex form of 32 characters.
  EXPECT_EQ(cc::md5("x").size(), cc::kMd5Length);
}

TEST(Hmac, Rfc2202Sha1Vectors) {
  struct Case {
    ns::Data key, data;
    std::string mac;
  };
  ns::Data key4;
  // Gives the 25 bytes 0x01 to 0x19: longer than a SHA-1 digest (20) but shorter than its block
  // (64), so HMAC uses the key without hashing it.
  for (int i = 1; i <= 25; ++i) key4.push_back(static_cast<std::uint8_t>(i));
  // The 80-byte keys exceed the 64-byte block, so HMAC must first hash them down to 20 bytes. The
  // truncation row still compares the full 20-byte MAC.
  const Case cases[] = {
      {repeated(0x0b, 20), ns::dataFromString("Hi There"),
       "b617318655057264e28bc0b6fb378c8ef146be00"},
      {ns::dataFromString("Jefe"), ns::dataFromString("what do ya want for nothing?"),
       "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {repeated(0xaa, 20), repeated(0xdd, 50), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
      {key4, repeated(0xcd, 50), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
      {repeated(0x0c, 20), ns::dataFromString("Test With Truncation"),
       "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
      {repeated(0xaa, 80),
       ns::dataFromString("Test Using Larger Than Block-Size Key - Hash Key First"),
       "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
      {repeated(0xaa, 80),
       ns::dataFromString(
           "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data"),
       "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(cc::hexString(cc::hmacSha1(cases[i].key, cases[i].data)), cases[i].mac);
  }
  EXPECT_EQ(cc::hexString(cc::hmacSha256("Jefe", "what do ya want for nothing?")),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  // An empty key is a valid key.
  EXPECT_EQ(cc::hexString(cc::hmacSha1("", "")), "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d");
}

const ns::Data kAesKey = fromHex("2b3f4c92420bce57e3989dce43c2c7c5");
const ns::Data kAesIv = fromHex("000102030405060708090a0b0c0d0e0f");
// Four 16-byte blocks, 64 bytes in total. The exact multiple allows encryption without padding,
// and 64 is also the longest prefix the round-trip test can take.
const ns::Data kAesPlain = fromHex(
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");

TEST(Aes128, Sp800_38aVectors) {
  const ns::Data ecb = fromHex(
      "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
      "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4");
  const ns::Data cbc = fromHex(
      "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
      "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7");
  using cc::Padding;
  // Padding::none is needed to match the vectors: the default would append a full padding block
  // and give 80 bytes instead of 64.
  EXPECT_EQ(cc::aes128EcbEncrypt(kAesKey, kAesPlain, Padding::none).data, ecb);
  EXPECT_EQ(cc::aes128EcbDecrypt(kAesKey, ecb, Padding::none).data, kAesPlain);
  EXPECT_EQ(cc::aes128CbcEncrypt(kAesKey, kAesIv, kAesPlain, Padding::none).data, cbc);
  EXPECT_EQ(cc::aes128CbcDecrypt(kAesKey, kAesIv, cbc, Padding::none).data, kAesPlain);
}

TEST(Aes128, Pkcs7RoundTripsAndLengths) {
  const ns::Data zeroIv(16, 0);
  // The lengths sit on both sides of a block edge: 15 pads to 16, 16 gains a whole block and
  // becomes 32, 17 also becomes 32, and 64 becomes 80.
  for (std::size_t length : {0u, 1u, 15u, 16u, 17u, 64u}) {
    SCOPED_TRACE(length);
    const ns::Data plain(kAesPlain.begin(), kAesPlain.begin() + length);
    auto ecb = cc::aes128EcbEncrypt(kAesKey, plain);
    auto cbc = cc::aes128CbcEncrypt(kAesKey, zeroIv, plain);
    ASSERT_TRUE(ecb.ok());
    ASSERT_TRUE(cbc.ok());
    // Padding always adds 1 to 16 bytes.
    EXPECT_EQ(ecb.data.size(), (length / 16 + 1) * 16);
    EXPECT_EQ(cc::aes128EcbDecrypt(kAesKey, ecb.data).data, plain);
    EXPECT_EQ(cc::aes128CbcDecrypt(kAesKey, zeroIv, cbc.data).data, plain);
  }
  // A stored-string vector computed independently: "hello", CBC, zero IV.
  auto stored = cc::aes128CbcEncrypt("Tb7)kW(e2x<]mQ,v", zeroIv, "hello");
  EXPECT_EQ(cc::hexString(stored.data), "78904031826a1534837f880fd16784a5");
}

TEST(Aes128, RefusesBadKeysIvsAndInput) {
  using cc::CryptStatus;
  const ns::Data zeroIv(16, 0);
  const ns::Data block(16, 7);
  struct Case {
    const char* what;
    cc::CryptResult result;
    CryptStatus expected;
  };
  // The calls run while the array is built; the loop only compares. Each row breaks one argument
  // and keeps the others valid, so the status can come from just one check. Empty cipher text is
  // refused because padded output has at least one block.
  const Case cases[] = {
      {"short key", cc::aes128EcbEncrypt(ns::Data(15, 1), block), CryptStatus::keySizeError},
      {"long key", cc::aes128CbcEncrypt(ns::Data(32, 1), zeroIv, block), CryptStatus::keySizeError},
      {"empty key", cc::aes128CbcDecrypt(ns::Data{}, zeroIv, block), CryptStatus::keySizeError},
      {"short iv", cc::aes128CbcEncrypt(kAesKey, ns::Data(8, 0), block), CryptStatus::ivSizeError},
      {"missing iv", cc::aes128CbcDecrypt(kAesKey, ns::Data{}, block), CryptStatus::ivSizeError},
      {"partial block, no padding",
       cc::aes128EcbEncrypt(kAesKey, ns::Data(15, 0), cc::Padding::none),
       CryptStatus::alignmentError},
      {"partial cipher block", cc::aes128CbcDecrypt(kAesKey, zeroIv, ns::Data(17, 0)),
       CryptStatus::alignmentError},
      {"empty cipher text", cc::aes128EcbDecrypt(kAesKey, ns::Data{}), CryptStatus::alignmentError},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.result.status, c.expected) << c.what;
    EXPECT_TRUE(c.result.data.empty()) << c.what;
  }
}

TEST(Aes128, BadPaddingIsAnError) {
  // A block of plain zeros is valid cipher text but decrypts to junk whose last byte is not a
  // PKCS#7 length; likewise the cipher text under the wrong key.
  auto sealed = cc::aes128EcbEncrypt(kAesKey, "sixteen byte msg");
  ASSERT_TRUE(sealed.ok());
  auto wrongKey = ns::Data(16, 0x42);
  int refused = 0;
  // Eight keys are tried because a wrong key can by chance decrypt to a valid ending: a last byte
  // of 0x01 alone turns up about once in 256. The test therefore asks for at least one refusal,
  // not eight. The real key starts with 0x2b, so none of these equals it.
  for (std::uint8_t k = 0; k < 8; ++k) {
    wrongKey[0] = k;
    auto opened = cc::aes128EcbDecrypt(wrongKey, sealed.data);
    if (!opened.ok()) {
      EXPECT_EQ(opened.status, cc::CryptStatus::decodeError);
      ++refused;
    }
  }
  EXPECT_GT(refused, 0);
  // Padding bytes that disagree with each other: encrypt 15 bytes + 0x02 without padding.
  ns::Data badTail(16, 'a');
  // The last byte claims two bytes of padding, but the one before it is 'a'. Encrypting without
  // padding matters: otherwise a correct padding block would follow and decryption would succeed.
  badTail[15] = 0x02;
  auto raw = cc::aes128EcbEncrypt(kAesKey, badTail, cc::Padding::none);
  EXPECT_EQ(cc::aes128EcbDecrypt(kAesKey, raw.data).status, cc::CryptStatus::decodeError);
}

TEST(TripleDes, KnownAnswerAndPadding) {
  const ns::Data key = fromHex("0123456789abcdef23456789abcdef01456789abcdef0123");
  // The text is exactly 24 bytes, three DES blocks, so it needs no padding. Its odd spelling
  // belongs to the known answer; changing a letter changes the cipher text.
  auto cipher = cc::tripleDesEcbEncrypt(key, "The qufck brown fox jump", cc::Padding::none);
  EXPECT_EQ(cc::hexString(cipher.data), "a826fd8ce53b855fcce21c8112256fe668d5c05dd9b6b900");
  EXPECT_EQ(ns::stringFromData(cc::tripleDesEcbDecrypt(key, cipher.data, cc::Padding::none).data),
            "The qufck brown fox jump");

  // PKCS#7 lengths: 7 -> 8, 8 -> 16, 100 -> 104.
  for (auto [plain, sealed] : {std::pair{7u, 8u}, {8u, 16u}, {100u, 104u}}) {
    const ns::Data data(plain, 'z');
    auto result = cc::tripleDesEcbEncrypt(key, data);
    EXPECT_EQ(result.data.size(), sealed);
    EXPECT_EQ(cc::tripleDesEcbDecrypt(key, result.data).data, data);
  }
  // Three 8-byte keys are required, so a 16-byte key is refused. The 12 bytes in the next check
  // are one and a half blocks.
  EXPECT_EQ(cc::tripleDesEcbEncrypt(ns::Data(16, 1), "x").status, cc::CryptStatus::keySizeError);
  EXPECT_EQ(cc::tripleDesEcbDecrypt(key, ns::Data(12, 0)).status, cc::CryptStatus::alignmentError);
}

TEST(Random, SecureSourceAndTestHook) {
  // Two 32-byte draws from the real generator do not repeat.
  EXPECT_NE(cc::randomData(32), cc::randomData(32));
  EXPECT_TRUE(cc::randomData(0).empty());

  cc::setRandomSourceForTesting(cc::deterministicRandomSource(7));
  const ns::Data first = cc::randomData(40);
  const std::uint32_t value = cc::randomUInt32();
  // Installing the same seed again restarts the sequence. The replay must repeat the calls in the
  // same order, 40 bytes and then one integer, because each draw moves the source on.
  cc::setRandomSourceForTesting(cc::deterministicRandomSource(7));
  EXPECT_EQ(cc::randomData(40), first);
  EXPECT_EQ(cc::randomUInt32(), value);
  cc::setRandomSourceForTesting(cc::deterministicRandomSource(8));
  EXPECT_NE(cc::randomData(40), first);

  // Uniform draws stay in range and reach every value.
  std::set<std::uint32_t> seen;
  // With uniform draws, one given value is missed 400 times with a chance of (34/35)^400, about 1
  // in 100,000, so seeing 35 values is a fair demand. The source seeded with 8 is still installed
  // here.
  for (int i = 0; i < 400; ++i) {
    const auto v = cc::randomUniform(35);
    ASSERT_LT(v, 35u);
    seen.insert(v);
  }
  EXPECT_EQ(seen.size(), 35u);
  EXPECT_EQ(cc::randomUniform(1), 0u);
  // A limit of 0 leaves no value in range; the expected answer is 0, the same as for a limit of 1.
  EXPECT_EQ(cc::randomUniform(0), 0u);

  // The installed source outlives the test body, so it has to be dropped here or later tests in
  // this process would draw repeatable bytes.
  cc::setRandomSourceForTesting(nullptr);
  EXPECT_NE(cc::randomData(40), first);
}

}  // namespace
