#include <gtest/gtest.h>

#include <chrono>

#include "kit_helpers.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/TextUtils.h"
#include "platform/foundation/Uuid.h"
#include "platform/security/Keychain.h"
#include "platform/security/Random.h"
#include "platformsdk/uikit/NSString+URLEncode.h"
#include "platformsdk/uikit/TQKeyChain.h"
#include "testing/TestHomes.h"

namespace {

using namespace URLEncode;

TEST(MoneyTest, RoundsUpToCentsAndPrintsPlainText) {
  struct Case {
    const char *a, *b, *way, *expected;
  } cases[] = {
      {"10", "2.5", "-", "7.5"},   {"0.333", "3", "*", "1"},  // 0.999 rounded up
      {"1.001", "0", "-", "1.01"},  // any digit past the cents raises the last one
      {"12.30", "0", "-", "12.3"},  // no trailing zeros
      {"100", "0.5", "*", "50"},   {"3", "5.001", "-", "-2"},  // up is toward positive infinity
      {"1e3", "1", "*", "1000"},                               // no exponent in the output
      {"abc", "1", "-", "NaN"},    {"", "1", "*", "NaN"},
      {"1.2.3", "1", "-", "0.2"},  // passes the number test; reads up to the second point
      {"5", "1", "+", ""},         // only "-" and "*" are defined
  };
  for (const auto& c : cases)
    EXPECT_EQ(calculateMoney(c.a, c.b, c.way), c.expected) << c.a << " " << c.way << " " << c.b;
}

TEST(StringTestsTest, WholeTextPatterns) {
  struct Case {
    bool (*test)(std::string_view);
    const char* text;
    bool expected;
  } cases[] = {
      {isURL, "http://example.com/a?b=1", true},
      {isURL, "tavik://rw", true},
      {isURL, "a_b://x", true},  // the scheme range runs from "A" to "z"
      {isURL, "example.com", false},
      {isURL, "http://exa mple.com", false},
      {isURL, "http://a\n", false},
      {isURL, "", false},
      {isNumber, "12.50", true},
      {isNumber, "1.2.3", true},
      {isNumber, ".", true},
      {isNumber, "1,5", false},
      {isNumber, "", false},
      {isNumber, "-1", false},
      {isTelephone, "13912345678", true},
      {isTelephone, "15412345678", false},
      {isTelephone, "01012345678", true},
      {isTelephone, "1391234567", false},
      {isEmail, "Some.One@Example.COM", true},
      {isEmail, "a@[192.168.0.1]", true},
      {isEmail, "a@b", false},  // the domain needs a dot
      {isEmail, "a.@b.com", false},
      {isEmail, "no-at-sign", false},
      {isWeakPswd, "abc123", true},
      {isWeakPswd, "abcdef", false},
      {isWeakPswd, "ab12", false},
      {isWeakPswd, "a1234567890123456789z", false},
      {isEmptyOrWhitespace, "", true},
      {isEmptyOrWhitespace, " \t\u3000", true},
      {isEmptyOrWhitespace, " \n", false},  // line breaks are not white space here
  };
  for (const auto& c : cases) EXPECT_EQ(c.test(c.text), c.expected) << c.text;
}

TEST(StringTestsTest, TrimmingAndEscaping) {
  EXPECT_EQ(trimmedWhitespaceString(" \ta b\n "), "a b\n");
  EXPECT_EQ(trimmedWhitespaceAndNewlineString(" \ta b\n "), "a b");
  // GB 18030 bytes of "中" are D6 D0; reserved characters and "~" are escaped as well.
  EXPECT_EQ(URLEncodedString("a-b_c.d~中 &="), "a-b_c.d%7E%D6%D0%20%26%3D");
}

TEST(DigestTest, Md5AndSignatures) {
  EXPECT_EQ(md5String(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(md5String("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(md5String(std::string("abc\0def", 7)), md5String("abc"));  // stops at the first NUL
  const std::uint8_t bytes[] = {0x00, 0x0f, 0xab};
  EXPECT_EQ(stringFromBytes(bytes, 3), "000fab");
  EXPECT_EQ(stringFromBytes(bytes, 0), "");
  EXPECT_EQ(stringFromBytes(bytes, -1), "");
  std::string sign = md5String("username=u&appkey=k&logintime=123");
  EXPECT_TRUE(isSignWithUserName(sign, "u", "k", "123"));
  EXPECT_FALSE(isSignWithUserName(sign, "u", "k", "124"));
}

class ClockedTest : public ::testing::Test {
 protected:
  ClockedTest() : scoped(clock) {
    using namespace std::chrono;
    clock->setWallTime(system_clock::time_point(milliseconds(1700000000123)));
  }
  ~ClockedTest() override { cc::setRandomSourceForTesting(nullptr); }
  void drawNext(std::uint32_t value) {
    cc::setRandomSourceForTesting([value](std::span<std::uint8_t> out) {
      for (std::size_t i = 0; i < out.size(); ++i)
        out[i] =
            static_cast<std::uint8_t>(value >> (8 * (3 - i % 4)));  // read most significant first
    });
  }
  std::shared_ptr<ns::ManualClock> clock = std::make_shared<ns::ManualClock>();
  ns::ScopedClock scoped;
};

TEST_F(ClockedTest, OrderNumberIsMillisecondsThenUnpaddedRandomTail) {
  drawNext(5);
  EXPECT_EQ(getOrderNumber(), "17000000001231005");  // (5 + 1000) mod 10000
  drawNext(9000);
  EXPECT_EQ(getOrderNumber(), "17000000001230");  // 10000 mod 10000: one digit, no padding
  drawNext(0xFFFFFFFFu);
  EXPECT_EQ(getOrderNumber(), "1700000000123999");  // wraps at 2^32: 999
}

TEST_F(ClockedTest, TimestampIsRoundedSeconds) {
  EXPECT_EQ(getNowTimeTimestamp(), "1700000000");
  clock->advance(std::chrono::milliseconds(400));
  EXPECT_EQ(getNowTimeTimestamp(), "1700000001");  // 0.523 rounds up
}

TEST(MeasureTest, HeightOfWrappedText) {
  // Line height is 1.2 em; an empty text measures as one character.
  EXPECT_EQ(getHeightWithText("", 100, 20), 24);
  EXPECT_EQ(getHeightWithText("", 100, 0),
            getHeightWithText("x", 100, 13));  // size 0 measures at 13
  // Four wide characters of 10 points each in 25 points: two per line, two lines.
  EXPECT_EQ(getHeightWithText("中文中文", 25, 10), 24);
  auto price = getPriceAttribute("¥12", ui::Font::boldSystemFontOfSize(20));
  ASSERT_EQ(price.runs().size(), 2u);
  EXPECT_EQ(price.runs()[0].range, (ui::Range{0, 1}));
  EXPECT_EQ(getPriceAttribute("", ui::Font()).length(), 0u);
}

TEST(BundlePathTest, SdkBundleOrMainBundle) {
  {
    kittest::ScopedMainBundle bundle;
    EXPECT_EQ(getBundlePath(), std::string(H5_RESOURCES_DIR) + "/TQSDK.bundle");
    EXPECT_EQ(getImagePath("TQ_nav_back"), "TQSDK.bundle/TQ_nav_back");
    ASSERT_TRUE(getSdkBundle());
    EXPECT_EQ(getSdkBundle()->bundlePath(), getBundlePath());
  }
  kittest::TempFolder empty;
  kittest::ScopedMainBundle bundle(empty.path());
  EXPECT_EQ(getBundlePath(), empty.path());
  EXPECT_EQ(getImagePath("TQ_nav_back"), "TQ_nav_back");
}

class DeviceIdTest : public ::testing::Test {
 protected:
  ~DeviceIdTest() override { ns::setUuidGenerator(nullptr); }
  h5test::TestHomes homes;
};

TEST_F(DeviceIdTest, MadeOnceAndKeptAcrossAReinstall) {
  std::string first = createUUID();
  EXPECT_EQ(first.size(), 36u);
  EXPECT_EQ(first, ns::text::asciiUppercase(first));
  EXPECT_EQ(createUUID(), first);
  homes.reinstall();  // new app home, same device keychain
  EXPECT_EQ(createUUID(), first);
  EXPECT_EQ(TQKeyChain::load("com.taviksdk.app.game").stringValue(), first);
}

TEST_F(DeviceIdTest, EmptyUnreadableOrForeignItemsAreReplaced) {
  ns::setUuidGenerator(
      [] { return ns::UuidBytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}; });
  const std::string expected = "01020304-0506-0708-090A-0B0C0D0E0F10";

  TQKeyChain::save("com.taviksdk.app.game", ns::Value(std::string()));
  EXPECT_EQ(createUUID(), expected);
  EXPECT_EQ(TQKeyChain::load("com.taviksdk.app.game").stringValue(), expected);

  // Bytes that are no archive: logged, then replaced.
  TQKeyChain::deleteKeyData("com.taviksdk.app.game");
  auto item = TQKeyChain::getKeychainQuery("com.taviksdk.app.game");
  item.valueData = ns::dataFromString("not an archive");
  ASSERT_EQ(sec::Keychain::shared().add(item), sec::errSecSuccess);
  ns::LogCapture log;
  EXPECT_EQ(createUUID(), expected);
  EXPECT_TRUE(log.contains("Unarchive of com.taviksdk.app.game failed: "));

  // A stored value of another type is not an identifier.
  TQKeyChain::save("com.taviksdk.app.game", ns::Value(42));
  EXPECT_EQ(createUUID(), expected);
}

TEST_F(DeviceIdTest, KeychainStoreRoundTripsAndDeletes) {
  EXPECT_TRUE(TQKeyChain::load("k").isNil());
  TQKeyChain::save("k", ns::Value(std::string("one")));
  TQKeyChain::save("k", ns::Value(std::string("two")));  // replaces, no duplicate
  EXPECT_EQ(TQKeyChain::load("k").stringValue(), "two");
  TQKeyChain::deleteKeyData("k");
  EXPECT_TRUE(TQKeyChain::load("k").isNil());
}

}  // namespace
