/*
 * Exercises the coding of request and reply bodies. Going out, JSON text becomes base64 with line
 * breaks, each character turns into a decimal number by adding the first character of a key-table
 * entry, and the numbers, joined by underscores between two marker characters, are gzipped.
 * Replies are opened by the reverse path. The tests install key tables they can calculate with,
 * because the table is static state that scrambling and unscrambling both read.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/Base64.h"
#include "platform/foundation/Describe.h"
#include "platform/foundation/Gzip.h"
#include "platform/foundation/Json.h"
#include "platformsdk/core/DecodeGzipBase64.h"
#include "platformsdk/core/NSMutableDictionary+HTTP.h"
#include "platformsdk/core/kptLFCGzipUtillity.h"

namespace {

// Repeats the characters of `firsts` until there are 64 entries, so "Zq9/" gives 'Z' to entries 0,
// 4, 8 and so on. The trailing "#" must never affect a number, since only an entry's first
// character counts.
std::vector<std::string> table(const std::string& firsts) {
  std::vector<std::string> t;
  for (std::size_t i = 0; i < 64; ++i) t.push_back(std::string(1, firsts[i % firsts.size()]) + "#");
  return t;
}

std::string inflateText(const ns::Data& body) {
  auto inflated = ns::gunzip(body);
  return inflated ? ns::stringFromData(*inflated) : "<not gzip>";
}

// Dereferences the optional directly, so the text must be something gzip accepts; callers here
// pass at least one character.
ns::Data gz(const std::string& text) { return *ns::gzip(ns::dataFromString(text)); }

// Scrambles text the way the server does, with the current table.
ns::Data serverBody(const std::string& base64) {
  return gz(DecodeGzipBase64::scrambleText(base64));
}

class Codec : public ::testing::Test {
 protected:
  // Without the reset, a table installed by one test would still be in force for the next.
  void TearDown() override { DecodeGzipBase64::resetKeyTable(); }
};

TEST_F(Codec, KnownAnswerForAnEmptyObject) {
  // With 'a' (97) in every entry the index does not matter: 'e' is 101 and gives 198, '=' is 61
  // and gives 158.
  ASSERT_TRUE(DecodeGzipBase64::setKeyTable(table("a")));
  auto body = DecodeGzipBase64::codingJSON(ns::Value(ns::Dictionary{}));
  ASSERT_TRUE(body);
  // "e30=" plus 97 each.
  EXPECT_EQ(inflateText(*body), "x198_148_145_158y");
}

TEST_F(Codec, KeyIndexWrapsAtSixtyFourAndLineBreaksAreScrambled) {
  // Entry i starts with a distinct character, so a wrong index shows in the numbers.
  std::string firsts;
  for (int i = 0; i < 64; ++i) firsts.push_back(static_cast<char>('0' + i));
  ASSERT_TRUE(DecodeGzipBase64::setKeyTable(table(firsts)));
  // 71 bytes make 96 base64 characters; the break after the 64th adds two, so 98 numbers are
  // expected.
  ns::Dictionary params{{"name", std::string(60, 'n')}};  // 71 JSON bytes: two base64 lines
  auto body = DecodeGzipBase64::codingJSON(ns::Value(params));
  ASSERT_TRUE(body);
  std::string text = inflateText(*body);
  ASSERT_EQ(text.front(), 'x');
  ASSERT_EQ(text.back(), 'y');
  std::vector<int> numbers;
  std::size_t start = 1;
  // Starts past the opening marker and stops before the closing one. The last number has no
  // underscore after it, so its end is the closing marker.
  while (start < text.size() - 1) {
    std::size_t end = text.find('_', start);
    if (end == std::string::npos) end = text.size() - 1;
    numbers.push_back(std::stoi(text.substr(start, end - start)));
    start = end + 1;
  }
  std::string json =
      ns::stringFromData(*ns::JSONSerialization::dataWithJSONObject(ns::Value(params)));
  ns::base64::EncodeOptions lines;
  lines.lineBreaks = true;
  std::string base64 = ns::base64::encode(json, lines);
  ASSERT_EQ(numbers.size(), base64.size());
  EXPECT_EQ(base64.substr(64, 2), "\r\n");
  // The index counts the line break too: position 64 wraps to entry 0 and gives 13 + 48 = 61,
  // position 65 gives 10 + 49 = 59.
  EXPECT_EQ(numbers[64], 13 + '0');      // CR under entry 0 again
  EXPECT_EQ(numbers[65], 10 + '0' + 1);  // LF under entry 1
  for (std::size_t i = 0; i < numbers.size(); ++i)
    EXPECT_EQ(numbers[i], base64[i] + firsts[i % 64]) << i;
}

TEST_F(Codec, RoundTripsThroughTheServerForm) {
  ASSERT_TRUE(DecodeGzipBase64::setKeyTable(table("Zq9/")));
  ns::Dictionary reply{
      {"z", 1},
      {"b", std::string("用户名")},
      {"c", ns::Value(ns::Array{ns::Value(1.5), ns::Value(true), ns::Value::null()})},
      {"long", std::string(300, 'x')}};
  std::string json =
      ns::stringFromData(*ns::JSONSerialization::dataWithJSONObject(ns::Value(reply)));
  // The default encoding keeps the base64 on one line, which the decoder needs; a break makes the
  // reply nil.
  ns::Value decoded = DecodeGzipBase64::decodingJSON(serverBody(ns::base64::encode(json)));
  EXPECT_EQ(decoded, ns::Value(reply)) << ns::describe(decoded);

  // The client's own body opens the same way once its line breaks are taken out.
  auto body = DecodeGzipBase64::codingJSON(ns::Value(reply));
  ASSERT_TRUE(body);
  auto units = DecodeGzipBase64::unscrambleText(inflateText(*body));
  ASSERT_TRUE(units);
  std::string base64;
  // Removing a break shifts all later characters to other key entries, so the stripped text has to
  // be scrambled afresh rather than cut out of the scrambled form.
  for (char16_t u : *units)
    if (u != '\r' && u != '\n') base64.push_back(static_cast<char>(u));
  EXPECT_EQ(DecodeGzipBase64::decodingJSON(serverBody(base64)), ns::Value(reply));
}

TEST_F(Codec, UndecodableRepliesAreNil) {
  ASSERT_TRUE(DecodeGzipBase64::setKeyTable(table("k")));
  std::string good = ns::base64::encode(std::string("{\"z\":1}"));
  std::string scrambledGood = DecodeGzipBase64::scrambleText(good);
  ns::base64::EncodeOptions lines;
  lines.lineBreaks = true;
  // 88 JSON bytes give 120 base64 characters, enough to force a line break.
  std::string longJson = "{\"b\":\"" + std::string(80, 'q') + "\"}";
  // Each body fails at a different stage, from gunzipping through splitting and number parsing to
  // base64, UTF-8 and JSON. The empty component comes from an underscore placed just before the
  // closing marker.
  struct Case {
    const char* what;
    ns::Data body;
  } cases[] = {
      {"empty", {}},
      {"not gzip", ns::dataFromString(scrambledGood)},
      {"markers only", gz("xy")},
      {"one character", gz("x")},
      {"not a number", gz("x12_abc_13y")},
      {"empty component", gz("x" + scrambledGood.substr(1, scrambledGood.size() - 2) + "_y")},
      {"line breaks in the base64", serverBody(ns::base64::encode(longJson, lines))},
      {"outside the alphabet", serverBody("e30*")},
      {"not JSON", serverBody(ns::base64::encode(std::string("{z:1}")))},
      {"invalid UTF-8", serverBody(ns::base64::encode(std::string("{\"a\":\"\xff\"}")))},
      {"truncated gzip",
       [&] {
         auto d = gz(scrambledGood);
         // The last four bytes of a gzip stream hold the uncompressed length, so the compressed
         // data itself is still whole here.
         d.resize(d.size() - 4);
         return d;
       }()},
  };
  for (const auto& c : cases) EXPECT_TRUE(DecodeGzipBase64::decodingJSON(c.body).isNil()) << c.what;
  // The undamaged text does decode, so the nils above come from the damage and not from the key
  // table.
  EXPECT_EQ(DecodeGzipBase64::decodingJSON(gz(scrambledGood))["z"].intValue(), 1);
  // The markers are dropped whatever they are.
  std::string otherMarkers = "Q" + scrambledGood.substr(1, scrambledGood.size() - 2) + "Q";
  EXPECT_EQ(DecodeGzipBase64::decodingJSON(gz(otherMarkers))["z"].intValue(), 1);
}

TEST_F(Codec, UnserialisableParametersGiveNoBody) {
  // A date has no JSON form, so serialising fails and no body is made.
  ns::Dictionary params{{"date", ns::Value(ns::Date())}};
  EXPECT_FALSE(DecodeGzipBase64::codingJSON(ns::Value(params)));
}

TEST_F(Codec, KeyTableShape) {
  EXPECT_EQ(DecodeGzipBase64::getArray().size(), 64u);
  auto before = DecodeGzipBase64::getArray();
  EXPECT_FALSE(DecodeGzipBase64::setKeyTable(std::vector<std::string>(63, "a")));
  EXPECT_FALSE(DecodeGzipBase64::setKeyTable(std::vector<std::string>(65, "a")));
  auto withEmpty = table("a");
  // The count is right, but an empty entry has no first character to add.
  withEmpty[10] = "";
  EXPECT_FALSE(DecodeGzipBase64::setKeyTable(withEmpty));
  EXPECT_EQ(DecodeGzipBase64::getArray(), before);
  // A non-ASCII first character counts by its UTF-16 code.
  ASSERT_TRUE(DecodeGzipBase64::setKeyTable(std::vector<std::string>(64, "中文")));
  // 65 + 20013 gives x20078y; a sum over UTF-8 bytes would differ.
  EXPECT_EQ(DecodeGzipBase64::scrambleText("A"), "x" + std::to_string(65 + 0x4E2D) + "y");
  EXPECT_EQ(DecodeGzipBase64::getArrayFromStr("a中"), (std::vector<std::u16string>{u"a", u"中"}));
}

TEST(GzipUtility, EdgesAndCap) {
  // Empty input is treated differently each way: compressing yields no result, while uncompressing
  // yields empty data.
  EXPECT_FALSE(kptLFCGzipUtillity::gzipData({}));
  EXPECT_EQ(kptLFCGzipUtillity::uncompressZippedData({}), ns::Data{});
  ns::Data text = ns::dataFromString("x1_2_3y");
  auto zipped = kptLFCGzipUtillity::gzipData(text);
  ASSERT_TRUE(zipped);
  EXPECT_EQ(kptLFCGzipUtillity::uncompressZippedData(*zipped), text);
  EXPECT_FALSE(kptLFCGzipUtillity::uncompressZippedData(text));
  // A small body that inflates past the cap is refused.
  ns::Data bomb(kptLFCGzipUtillity::kMaxInflatedSize + 1, '0');
  EXPECT_FALSE(kptLFCGzipUtillity::uncompressZippedData(*ns::gzip(bomb)));
}

TEST(HttpParameters, NilTravelsAsEmptyText) {
  ns::Dictionary d;
  // A nil value keeps its key and is stored as "", while other values go in unchanged.
  HTTP::setObject(d, ns::Value(), "a");
  HTTP::setObject(d, ns::Value(5), "b");
  EXPECT_EQ(d["a"], ns::Value(""));
  EXPECT_EQ(d["b"], ns::Value(5));
}

}  // namespace
