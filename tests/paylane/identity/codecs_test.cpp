/*
 * Pins the exact output of the helpers under the identifier: string hash, integer bytes, two
 * Base64 codecs, AES sealing, random fields and HMAC. The tests call the helpers directly and
 * share no fixture; where possible they compare with known answers or with the platform's own
 * cipher and Base64. Edge cases such as signed bytes, line breaks, padding and key length are
 * fixed here because a change in them would change the text or bytes that the helpers produce.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "paylane/identity/DVCIDAES.h"
#include "paylane/identity/DVCIDBase64Codec.h"
#include "paylane/identity/DVCIDBaseUtils.h"
#include "paylane/identity/DVCIDIntUtils.h"
#include "paylane/identity/DVCIDStringUtils.h"
#include "paylane/identity/DVCIDTypeConvert.h"
#include "platform/foundation/Base64.h"
#include "platform/security/Cipher.h"
#include "platform/security/Random.h"

namespace {

TEST(DVCIDStringUtilsTest, HashCodeKnownAnswers) {
  struct Case {
    const char* text;
    std::int32_t hash;
  };
  // The hash multiplies by 31 and adds the next byte, wrapping at 32 bits, which is why longer
  // texts can give negative values.
  const Case cases[] = {
      {"", 0},
      {"a", 97},
      {"x86_64", -806050265},
      {"iPhone10,3", 1814780907},
      {"E621E1F8-C36C-495A-93FC-0C247A3E6E5F", 1171620668},
  };
  for (const auto& c : cases) EXPECT_EQ(DVCIDStringUtils::hashCode(c.text), c.hash) << c.text;
  EXPECT_TRUE(DVCIDStringUtils::isEmpty(std::nullopt));
  EXPECT_TRUE(DVCIDStringUtils::isEmpty(std::string()));
  EXPECT_FALSE(DVCIDStringUtils::isEmpty(std::string("x")));
}

TEST(DVCIDStringUtilsTest, HashCodeReadsAsManyBytesAsUtf16UnitsAsSignedValues) {
  // "é" is two UTF-8 bytes (0xC3 0xA9) but one UTF-16 unit: only 0xC3 (-61) is taken.
  EXPECT_EQ(DVCIDStringUtils::hashCode("\xC3\xA9"), -61);
  // Two UTF-16 units, so two of the three bytes are read: 97 * 31 = 3007, minus 61 gives 2946.
  EXPECT_EQ(DVCIDStringUtils::hashCode("a\xC3\xA9"), 97 * 31 - 61);
}

TEST(DVCIDIntUtilsTest, BigEndianBytesAndWrappingAbsoluteValue) {
  EXPECT_EQ(DVCIDIntUtils::bytes(0x12345678u), (ns::Data{0x12, 0x34, 0x56, 0x78}));
  EXPECT_EQ(DVCIDIntUtils::positive(-5), 5);
  // The positive counterpart of INT32_MIN does not fit in 32 bits, so the value comes back
  // unchanged and callers can still get a negative number.
  EXPECT_EQ(DVCIDIntUtils::positive(INT32_MIN), INT32_MIN);
}

TEST(DVCIDTypeConvertTest, LineBreaksOnlyBetweenFullLines) {
  EXPECT_EQ(DVCIDTypeConvert::NSData2Base64({}), std::nullopt);
  EXPECT_EQ(DVCIDTypeConvert::NSData2Base64(ns::Data(18, 0))->size(), 24u);
  const std::string line48 = *DVCIDTypeConvert::NSData2Base64(ns::Data(48, '0'));
  // 48 bytes fill one line of 64 characters exactly, and no break follows a last line even when it
  // is full.
  EXPECT_EQ(line48.size(), 64u);
  EXPECT_EQ(line48.find('\r'), std::string::npos);
  const std::string line49 = *DVCIDTypeConvert::NSData2Base64(ns::Data(49, '0'));
  EXPECT_EQ(line49.substr(64), "\r\nMA==");
  const std::string key = *DVCIDTypeConvert::NSData2Base64(ns::Data(256, 'a'));
  // 256 bytes give 344 characters, which is five full lines and a rest of 24; five breaks of two
  // characters bring it to 354.
  EXPECT_EQ(key.size(), 354u);
}

TEST(DVCIDBase64CodecTest, DecodeTable) {
  struct Case {
    const char* text;
    bool webSafe;
    // Keeps a refused text (nullopt) apart from the empty text, which decodes to no bytes.
    std::optional<std::string> bytes;
  };
  const Case cases[] = {
      {"TWFu", false, "Man"},
      {"TW E=\n", false, "Ma"},
      {"TQ==", false, "M"},
      {"TQ= =", false, "M"},        // white space between the two "="
      {"TQ", false, std::nullopt},  // standard needs its padding
      {"TQ", true, "M"},
      {"TQ=", false, std::nullopt},  // padding that does not complete the group
      {"TQ===", false, std::nullopt},
      {"TQ==x", false, std::nullopt},
      {"T", false, std::nullopt},
      {"TWFu=", false, std::nullopt},
      {"T*Fu", false, std::nullopt},
      {"-_8", true, "\xfb\xff"},
      {"-_8", false, std::nullopt},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    const auto out = c.webSafe ? DVCIDBase64Codec::webSafeDecodeString(c.text)
                               : DVCIDBase64Codec::decodeString(c.text);
    if (!c.bytes) {
      EXPECT_FALSE(out) << c.text;
    } else {
      // Stops the test here on a refusal, since the next line dereferences the result.
      ASSERT_TRUE(out) << c.text;
      EXPECT_EQ(ns::stringFromData(*out), *c.bytes) << c.text;
    }
  }
}

TEST(DVCIDBase64CodecTest, EncodesBothAlphabetsAndFillsBuffers) {
  const ns::Data bytes{0xfb, 0xff};
  EXPECT_EQ(DVCIDBase64Codec::stringByEncodingData(bytes), "+/8=");
  EXPECT_EQ(DVCIDBase64Codec::stringByWebSafeEncodingData(bytes, false), "-_8");
  EXPECT_EQ(DVCIDBase64Codec::stringByWebSafeEncodingData(bytes, true), "-_8=");
  std::uint8_t out[4];
  const std::string charset = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  EXPECT_EQ(DVCIDBase64Codec::baseEncode(bytes.data(), 2, out, 4, charset, true), 4u);
  EXPECT_EQ(std::memcmp(out, "+/8=", 4), 0);
  // The full output needs four characters; with room for three the encoder reports 0 instead of a
  // partial length.
  EXPECT_EQ(DVCIDBase64Codec::baseEncode(bytes.data(), 2, out, 3, charset, true), 0u);
}

TEST(DVCIDAESTest, KeyIsTheFirstSixteenBytesOfTheKeyString) {
  const ns::Data plain = ns::dataFromString("twenty-two bytes here!");
  // As long as the Base64 text of a 256-byte key with its line breaks, of which just the first 16
  // characters count.
  const std::string longKey(354, 'k');
  const auto sealed = DVCIDAES::AES256EncryptWithKey(plain, longKey);
  ASSERT_TRUE(sealed);
  EXPECT_EQ(sealed->size(), 32u);
  // Despite the 256 in the name, the result is AES-128 in ECB mode; the 22 bytes are padded to two
  // blocks of 16.
  EXPECT_EQ(*sealed, cc::aes128EcbEncrypt(std::string(16, 'k'), plain).data);
  EXPECT_EQ(DVCIDAES::AES256DecryptWithKey(*sealed, longKey.substr(0, 16)), plain);
  // A short key is zero-filled.
  EXPECT_EQ(*DVCIDAES::AES256EncryptWithKey(plain, "abc"),
            cc::aes128EcbEncrypt(std::string("abc") + std::string(13, '\0'), plain).data);
  EXPECT_FALSE(DVCIDAES::AES256DecryptWithKey({}, longKey));
  // 31 bytes are not a whole number of blocks, so they are refused.
  EXPECT_FALSE(DVCIDAES::AES256DecryptWithKey(ns::Data(31, 1), longKey));
}

TEST(DVCIDAESTest, EveryPaddingByteIsChecked) {
  const std::string key(16, 'k');
  // 22 bytes of text, then ten padding bytes of which the first is wrong.
  ns::Data block = ns::dataFromString("twenty-two bytes here!");
  block.insert(block.end(), 10, 10);
  ASSERT_EQ(
      DVCIDAES::AES256DecryptWithKey(cc::aes128EcbEncrypt(key, block, cc::Padding::none).data, key)
          ->size(),
      22u);
  // The last byte still says ten, so a check of that byte alone would accept the block and return
  // 22 bytes.
  block[22] = 9;
  EXPECT_FALSE(DVCIDAES::AES256DecryptWithKey(
      cc::aes128EcbEncrypt(key, block, cc::Padding::none).data, key));
}

TEST(DVCIDBaseUtilsTest, RandomFieldsNeverTakeTheTopValue) {
  // Every random field is now 0xFFFFFFFF, the top value, which must come out as 0.
  cc::setRandomSourceForTesting([](std::span<std::uint8_t> out) {
    for (auto& b : out) b = 0xFF;
  });
  EXPECT_EQ(DVCIDBaseUtils::randomValue(), 0u);
  const auto unique = ns::base64::decode(DVCIDBaseUtils::uniqueID());
  // The source is global, so the hook is cleared before the assertion below can leave the test.
  cc::setRandomSourceForTesting({});
  ASSERT_TRUE(unique);
  EXPECT_EQ(*unique, ns::Data(16, 0));
}

TEST(DVCIDBaseUtilsTest, HmacKeyStopsAtNul) {
  const ns::Data data = ns::dataFromString("data");
  const std::string mac = DVCIDBaseUtils::hmacBase64Value(data, "key");
  // 28 characters are the Base64 form of a 20-byte code, the size HMAC-SHA1 gives.
  EXPECT_EQ(mac.size(), 28u);
  // The explicit length keeps the NUL and the tail in the string; without it the constructor
  // itself would stop at the NUL.
  EXPECT_EQ(DVCIDBaseUtils::hmacBase64Value(data, std::string("key\0tail", 8)), mac);
}

}  // namespace
