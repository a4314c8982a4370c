#include "platform/foundation/Base64.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ns::base64::Alphabet;
using ns::base64::DecodeOptions;
using ns::base64::EncodeOptions;
using ns::base64::Padding;

std::string text(const std::optional<ns::Data>& data) {
  return data ? ns::stringFromData(*data) : std::string("<nil>");
}

TEST(Base64, Rfc4648VectorsRoundTrip) {
  struct Case {
    const char* plain;
    const char* encoded;
  };
  const Case cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ns::base64::encode(std::string_view(c.plain)), c.encoded) << c.plain;
    EXPECT_EQ(text(ns::base64::decode(c.encoded)), c.plain) << c.encoded;
  }
}

TEST(Base64, UrlSafeAlphabetAndOptionalPadding) {
  const ns::Data bytes = {0xFB, 0xFF, 0xBF, 0xFE};
  EXPECT_EQ(ns::base64::encode(bytes), "+/+//g==");
  EXPECT_EQ(ns::base64::encode(bytes, {Alphabet::UrlSafe, true, false}), "-_-__g==");
  EXPECT_EQ(ns::base64::encode(bytes, {Alphabet::UrlSafe, false, false}), "-_-__g");

  struct Case {
    const char* input;
    bool ok;
  };
  const Case cases[] = {
      {"-_-__g==", true},
      {"-_-__g", true},     // padding may be left out
      {"-_-__g=", false},   // but when written it must be complete
      {"+/+//g==", false},  // standard characters are not in this alphabet
  };
  for (const auto& c : cases) {
    auto decoded = ns::base64::decode(c.input, ns::base64::urlSafe());
    EXPECT_EQ(decoded.has_value(), c.ok) << c.input;
    if (c.ok) {
      EXPECT_EQ(*decoded, bytes) << c.input;
    }
  }
}

TEST(Base64, StrictDecoderRejects) {
  const DecodeOptions strict = ns::base64::standard();
  const DecodeOptions lenientSpace{Alphabet::Standard, Padding::Required, true};
  struct Case {
    const char* input;
    DecodeOptions options;
    const char* expected;  // "<nil>" when rejected
  };
  const Case cases[] = {
      {"Zm9v", strict, "foo"},
      {"Zg", strict, "<nil>"},     // missing padding
      {"Zg=", strict, "<nil>"},    // padding miscounted
      {"Zg===", strict, "<nil>"},  // too much padding
      {"Zm9vY", strict, "<nil>"},  // one left-over character cannot make a byte
      {"QR==", strict, "<nil>"},   // non-zero bits beyond the last byte
      {"Zm9=", strict, "<nil>"},   // the same for two bytes ("9" leaves bits set)
      {"Zm8=", strict, "fo"},
      {"Zg==Zg==", strict, "<nil>"},      // data after the padding
      {"Zm9v\r\nYmFy", strict, "<nil>"},  // line breaks are characters outside the alphabet
      {"Zm9v YmFy", strict, "<nil>"},
      {"Zm9v*mFy", strict, "<nil>"},
      {"Zm9v\r\nYmFy", lenientSpace, "foobar"},
      {" Zm 9v\tYg = = \n", lenientSpace, "foob"},
      {"Zg== x", lenientSpace, "<nil>"},
      {"Zm9v*mFy", lenientSpace, "<nil>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text(ns::base64::decode(c.input, c.options)), c.expected) << c.input;
  }
}

TEST(Base64, LineBreaksEvery64CharactersOnlyWhenMoreFollows) {
  EncodeOptions lines{Alphabet::Standard, true, true};
  std::string zeros48(48, '\0');
  EXPECT_EQ(ns::base64::encode(zeros48, lines), std::string(64, 'A'));
  EXPECT_EQ(ns::base64::encode(zeros48 + "0", lines), std::string(64, 'A') + "\r\nMA==");
  std::string zeros96(96, '\0');
  EXPECT_EQ(ns::base64::encode(zeros96, lines),
            std::string(64, 'A') + "\r\n" + std::string(64, 'A'));
  // An 18-byte record gives exactly 24 characters without padding or breaks.
  EXPECT_EQ(ns::base64::encode(std::string(18, '\xff'), lines).size(), 24u);
  // 256 bytes give 344 characters plus five breaks.
  EXPECT_EQ(ns::base64::encode(std::string(256, 'x'), lines).size(), 354u);
}

}  // namespace
