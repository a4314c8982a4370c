// The payment SDK's keychain store, its settings and the order-string helpers.
#include <gtest/gtest.h>

#include <set>

#include "PayFixture.h"
#include "paylane/pay/APConfig.h"
#include "paylane/pay/APKKeychainBindings.h"
#include "paylane/pay/APKKeychainBindingsController.h"
#include "paylane/pay/APPayKeys.h"
#include "paylane/pay/BizContext.h"
#include "paylane/pay/NSString+APEX.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/PercentEncoding.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/Keychain.h"

namespace {

using paytest::PayTest;

// Asks for the shared object at each use instead of keeping a pointer, because the tests call
// newProcess() between uses and must then speak to the instance of the new process.
std::shared_ptr<APKKeychainBindings> bindings() {
  return APKKeychainBindings::sharedKeychainBindings();
}

// The item as the keychain holds it (service = bundle id, account = key).
std::optional<sec::KeychainAttributes> keychainItem(const std::string& key) {
  // Both return flags are needed: the tests read the stored bytes (valueData) and the protection
  // class (accessible) from the same result.
  sec::KeychainQuery query;
  query.itemClass = sec::ItemClass::genericPassword;
  query.service = std::string(paytest::kBundleId);
  query.account = key;
  query.returnData = true;
  query.returnAttributes = true;
  std::vector<sec::KeychainAttributes> results;
  if (sec::Keychain::shared().copyMatching(query, &results) != sec::errSecSuccess)
    return std::nullopt;
  // Relies on errSecSuccess meaning at least one match; a refused or empty lookup has already
  // returned nullopt.
  return results.front();
}

// Failure switches sit in the shared keychain and would reach later tests. The destructor sets
// both back to errSecSuccess, which stands for "no failure", even when an ASSERT leaves the test
// early.
struct KeychainFailures {
  ~KeychainFailures() {
    sec::Keychain::shared().setFailureForTesting(sec::KeychainOperation::read, sec::errSecSuccess);
    sec::Keychain::shared().setFailureForTesting(sec::KeychainOperation::write, sec::errSecSuccess);
  }
  void fail(sec::KeychainOperation op) {
    sec::Keychain::shared().setFailureForTesting(op, sec::errSecIO);
  }
};

using KeychainStoreTest = PayTest;

TEST_F(KeychainStoreTest, DeviceItemsOutliveProcessAndReinstall) {
  // The random values are drawn once and kept here, since a second call would give other text and
  // nothing to compare with.
  const std::vector<std::pair<std::string, std::string>> items = {
      {APPayKeys::kTid, "tid-123"},
      {APPayKeys::kUdid, APEX::randomNumWithCount(30)},
      {APPayKeys::kVimei, APEX::randomNumWithCount(15)},
      {APPayKeys::kVimsi, APEX::randomNumWithCount(15)},
  };
  for (const auto& [key, value] : items) bindings()->setString(value, key);

  homes.reinstall();
  newProcess();
  for (const auto& [key, value] : items) {
    EXPECT_EQ(bindings()->stringForKey(key), value) << key;
    // Reads the keychain directly as well, because stringForKey can also answer from the cache.
    // The ASSERT guards the dereference after it.
    auto item = keychainItem(key);
    ASSERT_TRUE(item) << key;
    EXPECT_EQ(item->accessible, sec::Accessibility::whenUnlockedThisDeviceOnly);
  }
}

TEST_F(KeychainStoreTest, EqualValueIsNotRewrittenButCached) {
  auto controller = APKKeychainBindingsController::sharedKeychainBindingsController();
  // Storing through the controller leaves whenUnlocked, while setString on the bindings leaves
  // whenUnlockedThisDeviceOnly. That difference is what shows later whether the item was written
  // again.
  ASSERT_TRUE(controller->storeString(std::string("same"), "k"));  // whenUnlocked
  // The new process starts without the cached "k", so the entry found in values() below must come
  // from the setString call that skipped the write.
  newProcess();
  bindings()->setString(std::string("same"), "k");
  // An update would have changed the accessibility to "this device only".
  EXPECT_EQ(keychainItem("k")->accessible, sec::Accessibility::whenUnlocked);
  EXPECT_EQ(
      *APKKeychainBindingsController::sharedKeychainBindingsController()->values()["k"].asString(),
      "same");

  // The counterpart: a different value does go through to the item and changes its accessibility,
  // which proves that the unchanged accessibility above means "not written".
  bindings()->setString(std::string("other"), "k");
  EXPECT_EQ(ns::stringFromData(*keychainItem("k")->valueData), "other");
  EXPECT_EQ(keychainItem("k")->accessible, sec::Accessibility::whenUnlockedThisDeviceOnly);
}

// The cache is checked on its own because it answers when the keychain cannot: an entry left there
// could bring a removed value back.
TEST_F(KeychainStoreTest, RemoveDeletesItemAndCacheEntry) {
  bindings()->setString(std::string("v"), "k");
  bindings()->removeObjectForKey("k");
  EXPECT_FALSE(keychainItem("k"));
  EXPECT_FALSE(bindings()->objectForKey("k"));
  EXPECT_FALSE(
      APKKeychainBindingsController::sharedKeychainBindingsController()->values().contains("k"));
}

TEST_F(KeychainStoreTest, CacheAnswersWhenKeychainFails) {
  KeychainFailures failures;
  // Stored while the keychain still works, so "kept" is both in the item and in the cache. "read"
  // and "write" are merely key names here.
  bindings()->setString(std::string("kept"), "read");
  failures.fail(sec::KeychainOperation::read);
  EXPECT_EQ(bindings()->stringForKey("read"), "kept");

  // The read failure is still on, so the value that comes back below can only be the cached one.
  failures.fail(sec::KeychainOperation::write);
  bindings()->setString(std::string("refused"), "write");
  EXPECT_EQ(bindings()->stringForKey("write"), "refused");
  // Only this process remembers it.
  sec::Keychain::shared().setFailureForTesting(sec::KeychainOperation::read, sec::errSecSuccess);
  // Reads work again before the restart, so a missing "write" means that no item exists and not
  // that the lookup failed. Finding "read" confirms that the keychain answers.
  newProcess();
  EXPECT_FALSE(bindings()->stringForKey("write"));
  EXPECT_EQ(bindings()->stringForKey("read"), "kept");
}

TEST_F(KeychainStoreTest, OtherKeyPathsNameNothing) {
  auto controller = APKKeychainBindingsController::sharedKeychainBindingsController();
  controller->setValue(std::string("v"), "other.k");
  EXPECT_FALSE(controller->valueForKeyPath("other.k"));
  // Looks under the bare key too, to catch a store that strips the unknown prefix and saves "k"
  // anyway.
  EXPECT_FALSE(keychainItem("k"));
}

using ConfigTest = PayTest;

TEST_F(ConfigTest, UpdateWritesSettingsThatSurviveRestart) {
  auto schemeItem = [](const char* s) {
    return ns::Value(ns::Dictionary{{"scheme", ns::Value(s)}});
  };
  // Of the five launchAppSwitch elements only dictionaries with a text "scheme" count: "junk" is
  // no dictionary, the next has no scheme and 7 is not text. That leaves w1 and w2, in their
  // order.
  APConfig::updateConfig(ns::Value(ns::Dictionary{
      {"tbreturl", ns::Value("https://t.example/%@")},
      {"configQueryInterval", ns::Value(30)},
      {"launchAppSwitch",
       ns::Value(ns::Array{schemeItem("w1"), ns::Value("junk"),
                           ns::Value(ns::Dictionary{{"x", ns::Value(1)}}),
                           ns::Value(ns::Dictionary{{"scheme", ns::Value(7)}}), schemeItem("w2")})},
  }));
  newProcess();
  auto defaults = ns::UserDefaults::standardUserDefaults();
  EXPECT_EQ(defaults->stringForKey(APPayKeys::kTbReturnUrl), "https://t.example/%@");
  // The number 30 is stored as text, so readers of this setting get "30".
  EXPECT_EQ(defaults->stringForKey(APPayKeys::kStopFetchConfigTime), "30");
  EXPECT_EQ(defaults->objectForKey(APPayKeys::kLaunchScheme),
            ns::Value(ns::Array{ns::Value("w1"), ns::Value("w2")}));

  // A failed fetch: the template stays, the interval falls back, the schemes go.
  APConfig::updateConfig(ns::Value(ns::Dictionary{{"error", ns::Value("timeout")}}));
  newProcess();
  defaults = ns::UserDefaults::standardUserDefaults();
  EXPECT_EQ(defaults->stringForKey(APPayKeys::kTbReturnUrl), "https://t.example/%@");
  EXPECT_EQ(defaults->stringForKey(APPayKeys::kStopFetchConfigTime), "10");
  EXPECT_TRUE(defaults->objectForKey(APPayKeys::kLaunchScheme).isNil());

  // Wrong types count as absent; a non-dictionary changes nothing.
  APConfig::updateConfig(ns::Value(
      ns::Dictionary{{"configQueryInterval", ns::Value("99")}, {"tbreturl", ns::Value(5)}}));
  // The text "99" is not converted to a number; 10 is the fallback as well as the value already
  // stored.
  EXPECT_EQ(defaults->stringForKey(APPayKeys::kStopFetchConfigTime), "10");
  EXPECT_EQ(defaults->stringForKey(APPayKeys::kTbReturnUrl), "https://t.example/%@");
  APConfig::updateConfig(ns::Value("x"));
  EXPECT_EQ(defaults->stringForKey(APPayKeys::kStopFetchConfigTime), "10");
}

using BizContextTest = PayTest;

// Returned by value, so each test can add to its own copy. It has no "sc", which appears only once
// a type is stored.
ns::Dictionary sdkContext() {
  return ns::Dictionary{{"appkey", ns::Value("0960376541142830")},
                        {"ty", ns::Value("ios_lite")},
                        {"sv", ns::Value("h.a.3.5.7")},
                        {"an", ns::Value(paytest::kBundleId)},
                        {"av", ns::Value(paytest::kBundleVersion)}};
}

// Contexts are compared as parsed values, so the order of keys in the text does not matter.
ns::Value json(const std::string& text) { return ns::JSONSerialization::JSONObjectWithData(text); }

TEST_F(BizContextTest, SdkDictionary) {
  EXPECT_EQ(json(BizContext::getBizContext()), ns::Value(sdkContext()));

  // The stored type "urlpay" adds an "sc" entry; the whole-dictionary comparison above shows that
  // it is absent without it.
  ns::UserDefaults::standardUserDefaults()->setObject(ns::Value("urlpay"), APPayKeys::kType);
  EXPECT_EQ(BizContext().getBizContextDict()["sc"], ns::Value("h5tonative"));

  // No CFBundleVersion: "av" left out. No usable Info.plist: both empty.
  writeInfoPlist(std::string("<key>CFBundleIdentifier</key><string>") + paytest::kBundleId +
                 "</string>");
  EXPECT_FALSE(BizContext().getBizContextDict().contains("av"));
  ns::Bundle::setMainBundlePath(homes.root() + "/Missing.app");
  auto dict = BizContext().getBizContextDict();
  EXPECT_EQ(dict["an"], ns::Value(""));
  EXPECT_EQ(dict["av"], ns::Value(""));
}

// Each result is taken apart as order, marker, context: a bizcontext anywhere in the order is
// taken out, merged with the SDK's own and put back at the end.
TEST_F(BizContextTest, AppendToOrderStrings) {
  const std::string own = BizContext::getBizContext();
  ns::Dictionary withK = sdkContext();
  withK.setObject("k", ns::Value("v"));
  ns::Dictionary withTy = sdkContext();
  // On a clash the merchant's entry wins: "mine" replaces the SDK's "ios_lite".
  withTy.setObject("ty", ns::Value("mine"));
  ns::Dictionary withSeparators = sdkContext();
  withSeparators.setObject("k", ns::Value("x&y=z"));

  struct Case {
    std::string order;
    std::string expectedOrder;              // the order without its bizcontext
    std::optional<ns::Dictionary> context;  // nullopt: no bizcontext appended
    bool quoted;
  };
  // Quotes, braces and colon are all escaped here: {"k":"v"} becomes %7B%22k%22%3A%22v%22%7D.
  const std::string escapedK =
      ns::percentEncode("{\"k\":\"v\"}", ns::AllowedCharacters::unreserved());
  const std::vector<Case> cases = {
      {"a=1&b=2", "a=1&b=2", sdkContext(), false},
      {"a=\"1\"&b=\"2\"", "a=\"1\"&b=\"2\"", sdkContext(), true},
      {"a=1&bizcontext=" + escapedK + "&b=2", "a=1&b=2", withK, false},
      {"bizcontext=" + escapedK + "&b=2", "b=2", withK, false},
      {"a=\"1\"&bizcontext=\"{\"k\":\"v\"}\"&b=\"2\"", "a=\"1\"&b=\"2\"", withK, true},
      {"a=\"1\"&bizcontext=\"{\"ty\":\"mine\"}\"", "a=\"1\"", withTy, true},
      // A nested object is cut by the shortest brace match and no longer reads: dropped.
      {"a=1&bizcontext=" +
           ns::percentEncode("{\"o\":{\"p\":1}}", ns::AllowedCharacters::unreserved()),
       "a=1", std::nullopt, false},
      // A merchant value holding the order's separators must not end the bizcontext early.
      {"a=1&bizcontext=" +
           ns::percentEncode("{\"k\":\"x&y=z\"}", ns::AllowedCharacters::unreserved()) + "&b=2",
       "a=1&b=2", withSeparators, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.order);
    std::string result = BizContext::appendBizContextIntoOrderStr(c.order);
    // With no context expected, the result must be the bare order: not even the SDK's own context
    // is added after an unreadable one.
    if (!c.context) {
      EXPECT_EQ(result, c.expectedOrder);
      continue;
    }
    const std::string marker = c.quoted ? "&bizcontext=\"" : "&bizcontext=";
    // rfind from position 0 is a prefix test. It must be an ASSERT, because the substr below
    // counts on that prefix being there.
    ASSERT_EQ(result.rfind(c.expectedOrder + marker, 0), 0u) << result;
    std::string value = result.substr(c.expectedOrder.size() + marker.size());
    if (c.quoted) {
      ASSERT_EQ(value.back(), '"');
      value.pop_back();
    } else if (c.order.find("bizcontext=") != std::string::npos) {
      // A merged context goes back percent-escaped, never with raw quotes or braces.
      EXPECT_EQ(value.find_first_of("\"{} &="), std::string::npos) << value;
      value = ns::percentDecode(value).value_or("");
    }
    // Three forms arrive here: a merged plain context decoded just above, a quoted one whose JSON
    // stands raw between the quotes, and the SDK's own text, added unescaped when the order had
    // none.
    EXPECT_EQ(json(value), ns::Value(*c.context)) << value;
  }
  EXPECT_EQ(BizContext::appendBizContextIntoOrderStr("a=1"), "a=1&bizcontext=" + own);
  // The quoted form escapes the separators too: one "&" left, between the two pairs.
  const std::string quoted =
      BizContext::appendBizContextIntoOrderStr("a=\"1\"&bizcontext=\"{\"k\":\"x&y=z\"}\"");
  const std::string quotedMarker = "a=\"1\"&bizcontext=\"";
  ASSERT_EQ(quoted.rfind(quotedMarker, 0), 0u) << quoted;
  std::string quotedValue = quoted.substr(quotedMarker.size());
  quotedValue.pop_back();
  EXPECT_EQ(quotedValue.find_first_of("&="), std::string::npos) << quotedValue;
  EXPECT_EQ(json(ns::percentDecode(quotedValue).value_or("")), ns::Value(withSeparators));
  // Only one piece: nothing to move.
  EXPECT_EQ(BizContext::appendBizContextIntoOrderStr("bizcontext={}"), "bizcontext={}");
}

TEST(OrderStringTest, ParseOrder) {
  struct Case {
    const char* order;
    ns::Dictionary expected;
  };
  // Quotes and trailing equals signs go (k="v==" gives v), and the last duplicate wins (a is 2).
  // In the fourth order a missing name, an empty value, empty quotes, a piece without "=" and an
  // empty piece are all skipped, leaving c.
  const std::vector<Case> cases = {
      {"a=1&b=2", {{"a", ns::Value("1")}, {"b", ns::Value("2")}}},
      {"k=\"v==\"", {{"k", ns::Value("v")}}},
      {"a=x=y&b=\"q\"&a=2", {{"a", ns::Value("2")}, {"b", ns::Value("q")}}},
      {"=1&e=&e2=\"\"&noequals&&c=3", {{"c", ns::Value("3")}}},
      {"", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(APEX::parseOrder(ns::Value(c.order)), ns::Value(c.expected)) << c.order;
  // Nil stays nil, unlike the empty order, which gives an empty dictionary.
  EXPECT_TRUE(APEX::parseOrder(ns::Value()).isNil());
}

TEST(OrderStringTest, TextHelpers) {
  EXPECT_EQ(APEX::randomNumWithCount(0), "");
  EXPECT_EQ(APEX::randomNumWithCount(-3), "");
  std::string a = APEX::randomNumWithCount(30), b = APEX::randomNumWithCount(30);
  EXPECT_EQ(a.size(), 30u);
  // Despite the name, the text may hold lowercase letters as well as digits.
  EXPECT_EQ(a.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz"), std::string::npos);
  EXPECT_NE(a, b);  // two calls at once still differ

  // Only ~-._ and the letters stay as they are; é is escaped byte by byte from its UTF-8 form, C3
  // A9.
  EXPECT_EQ(APEX::urlStrWithUnencode("a b!*'();:@&=+$,/?%#[]~-._é"),
            "a%20b%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D~-._%C3%A9");

  EXPECT_EQ(APEX::objectWithString(ns::Value("{\"a\":[1]}")),
            ns::Value(ns::Dictionary{{"a", ns::Value(ns::Array{ns::Value(1)})}}));
  // Malformed JSON and nil input both give nil, so a caller cannot tell them apart.
  EXPECT_TRUE(APEX::objectWithString(ns::Value("{bad")).isNil());
  EXPECT_TRUE(APEX::objectWithString(ns::Value()).isNil());
}

}  // namespace
