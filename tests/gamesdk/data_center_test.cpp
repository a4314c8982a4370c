/*
 * Checks how SDataCenter turns an application description into a server address, a language code
 * and agreement page addresses, how it finds SDK parameters in the main bundle's JSON files, and
 * what the SUtils helpers return. Tests build a description from a Dictionary and hand it to a
 * local SDataCenter, so one test's settings do not reach the next through that object. The
 * parameter tests write JSON into a temporary folder and point the main bundle there before the
 * first read. Captured log lines are counted to show how often a failing file was tried.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "gamesdk/SAppInfo.h"
#include "gamesdk/SDataCenter.h"
#include "gamesdk/SUtils.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "tests/gamesdk/gamesdk_helpers.h"

namespace {

using ns::Dictionary;
using ns::Value;

SAppInfoPtr app(Dictionary d) { return std::make_shared<SAppInfo>(std::move(d)); }

TEST(DataCenter, ServerAddressByMarket) {
  // A nil market means the key is left out of the description. sameAs is the key in apiURLs()
  // whose address is expected: market 5 has none of its own and must give entry 0, while 100 and
  // 101 have theirs.
  struct Case {
    Value market;
    std::string scheme;
    std::uint64_t sameAs;
  } cases[] = {{Value(), "http://", 0}, {0, "http://", 0},     {1, "http://", 1},
               {2, "https://", 2},      {3, "https://", 3},    {4, "https://", 4},
               {5, "http://", 0},       {100, "http://", 100}, {101, "http://", 101}};
  SDataCenter center;
  // One center serves all the cases, so setAppInfo must replace the earlier market: after market
  // 4, market 5 has to answer entry 0 and not keep the previous address.
  for (const auto& c : cases) {
    Dictionary d;
    if (!c.market.isNil()) d.setObject("marketingArea", c.market);
    center.setAppInfo(app(d));
    std::string url = center.getApiURL();
    // rfind with start position 0 can match only at the beginning, so this is a prefix test; a
    // miss gives npos, not 0.
    EXPECT_EQ(url.rfind(c.scheme, 0), 0u) << url;
    EXPECT_EQ(url.back(), '/');
    EXPECT_EQ(url, center.apiURLs().at(c.sameAs));
  }
  SDataCenter fresh;
  EXPECT_EQ(fresh.getApiURL(), fresh.apiURLs().at(0)) << "no app description yet: market 0";
}

TEST(DataCenter, MarketsCanBePointedAtAnotherServer) {
  SDataCenter center;
  // The addresses are set without a final slash and read back with one: ".../m4" becomes
  // ".../m4/".
  for (std::uint64_t market : {0, 1, 2, 3, 4, 100, 101})
    center.setApiURL(market, "http://127.0.0.1:8080/m" + std::to_string(market));
  center.setAppInfo(app({{"marketingArea", 4}}));
  EXPECT_EQ(center.getApiURL(), "http://127.0.0.1:8080/m4/");
  // 77 is not among the markets set above, so it falls back to market 0, and to the replaced
  // address rather than the built-in one.
  center.setAppInfo(app({{"marketingArea", 77}}));
  EXPECT_EQ(center.getApiURL(), "http://127.0.0.1:8080/m0/");
}

TEST(DataCenter, ServerLanguageCodes) {
  // A missing language, -1 and 9 lie outside the known codes and answer the same as 0, "zh-cn".
  struct Case {
    Value language;
    std::string code;
  } cases[] = {{Value(), "zh-cn"}, {-1, "zh-cn"}, {0, "zh-cn"}, {1, "zh-tw"},
               {2, "en"},          {3, "th"},     {4, "kr"},    {9, "zh-cn"}};
  SDataCenter center;
  EXPECT_EQ(center.getLanguageString(), "zh-cn");
  for (const auto& c : cases) {
    Dictionary d;
    if (!c.language.isNil()) d.setObject("language", c.language);
    center.setAppInfo(app(d));
    EXPECT_EQ(center.getLanguageString(), c.code);
  }
}

TEST(DataCenter, AppInfoIsStoredAsACopyAndAgreementPagesHaveTheirPaths) {
  SDataCenter center;
  auto info = app({{"shortName", "g"}});
  center.setAppInfo(info);
  // Comparing the pointers shows that another object was stored; the next check shows that its
  // content came along.
  EXPECT_NE(center.appInfo(), info);
  EXPECT_EQ(center.appInfo()->shortName(), "g");
  // The first entry spells out std::pair so that the list has an element type; the other braced
  // entries are converted to it.
  for (auto [url, path] : {std::pair{center.policyUrl(), "/about/user"},
                           {center.privacyUrl(), "/about/privacy"},
                           {center.childPrivacyUrl(), "/about/child"},
                           {center.thirdShareListUrl(), "/about/share"}}) {
    EXPECT_EQ(url.rfind("http://", 0), 0u);
    // Compares the tail that is as long as the path. A url shorter than the path makes the
    // unsigned subtraction wrap, and substr then throws, which fails the test too.
    EXPECT_EQ(url.substr(url.size() - std::string(path).size()), path);
  }
}

// Puts JSON files where the parameter lookup expects them, in SResources.bundle under a temporary
// folder. The folder is a fixture member, so it outlives the ScopedMainBundle local to a test and
// is deleted only after the bundle path has been reset.
class ParametersFile : public ::testing::Test {
 protected:
  gamesdktest::TempFolder folder;
  void write(const std::string& name, const std::string& text) {
    folder.write("SResources.bundle/" + name + ".json", text);
  }
};

TEST_F(ParametersFile, BrokenFirstFileFallsBackToTheSecondAfterOneLogLine) {
  // Cut off in the middle of the object, so parsing fails and the lookup has to go on to
  // SSdkParams.
  write("sdkParams", "{\"platform\": ");
  write("SSdkParams", R"({"platform": {"customChannelId": "7"}})");
  gamesdktest::ScopedMainBundle bundle(folder.path());
  SDataCenter center;
  ns::LogCapture log;
  EXPECT_EQ(center.getPlatformSDKParams(), Value(Dictionary{{"customChannelId", "7"}}));
  EXPECT_TRUE(center.getShareSDKParams().isNil());
  // Two getters ran but only one line was logged, so the broken file is not parsed again once the
  // second file has been accepted.
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].rfind("-[SDataCenter getSDKParams] error is ", 0), 0u) << log.lines()[0];
}

TEST_F(ParametersFile, WithoutAPlatformEntryTheWholeFileIsThePlatformParameters) {
  write("sdkParams", R"({"s_channel_id": "3", "share": [{"socialId": 1}]})");
  gamesdktest::ScopedMainBundle bundle(folder.path());
  SDataCenter center;
  // Without a "platform" key the top-level dictionary itself is returned, while the share
  // parameters still come from their own "share" key.
  EXPECT_EQ(center.getPlatformSDKParams()["s_channel_id"], Value("3"));
  EXPECT_EQ(center.getShareSDKParams(), Value(ns::Array{Dictionary{{"socialId", 1}}}));
}

TEST_F(ParametersFile, NoUsableFileAnswersNilAndIsTriedAgainLater) {
  write("sdkParams", "[1, 2]");  // JSON, but not the dictionary everything reads it as
  gamesdktest::ScopedMainBundle bundle(folder.path());
  SDataCenter center;
  {
    ns::LogCapture log;
    EXPECT_TRUE(center.getSDKParams().isNil());
    // One line for the call, although neither of the two file names gives a usable dictionary.
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(center.getPlatformSDKParams().isNil());
    EXPECT_TRUE(center.getShareSDKParams().isNil());
    EXPECT_EQ(log.lines().size(), 3u) << "each call tries the file again";
  }
  // The same center must now find the new file while sdkParams is still unusable: a failed lookup
  // is not remembered.
  write("SSdkParams", R"({"platform": {"a": 1}})");
  EXPECT_EQ(center.getPlatformSDKParams(), Value(Dictionary{{"a", 1}}));
}

TEST(ShippedParameters, TheResourcesHoldAParametersFileWithAPlatformEntry) {
  // Uses the shipped resources instead of a temporary folder, so a missing or malformed parameters
  // file there fails here.
  gamesdktest::ScopedMainBundle bundle(gamesdktest::resourcesFolder());
  SDataCenter center;
  EXPECT_TRUE(center.getSDKParams().isDictionary());
  EXPECT_TRUE(center.getSDKParams()["platform"].isDictionary());
  EXPECT_TRUE(SUtils::imageFromBundle("error"));
  EXPECT_FALSE(SUtils::imageFromBundle("no-such-image"));
}

TEST(Utils, JsonTextKeepsBlanksInsideValues) {
  // The output has no blanks between tokens, yet the one inside "Parse error" must survive;
  // stripping blanks from the finished text would break it.
  EXPECT_EQ(SUtils::getJsonStringFromDictionary(Dictionary{{"message", "Parse error"}, {"n", 1}}),
            R"({"message":"Parse error","n":1})");
  ns::LogCapture log;
  // Nil still gives a valid empty object, and the failure shows only as one log line.
  EXPECT_EQ(SUtils::getJsonStringFromDictionary(Value()), "{}");
  EXPECT_EQ(log.lines().size(), 1u);
}

TEST(Utils, EmptyTexts) {
  EXPECT_TRUE(SUtils::isNilOrEmptyString(std::optional<std::string>()));
  EXPECT_TRUE(SUtils::isNilOrEmptyString(std::optional<std::string>("")));
  // A single blank counts as text, since nothing is trimmed. In the Value overload a number such
  // as 5 counts as empty because it is not a string, while the literal text "(null)" does not.
  EXPECT_FALSE(SUtils::isNilOrEmptyString(std::optional<std::string>(" ")));
  EXPECT_TRUE(SUtils::isNilOrEmptyString(Value()));
  EXPECT_TRUE(SUtils::isNilOrEmptyString(Value(5)));
  EXPECT_FALSE(SUtils::isNilOrEmptyString(Value("(null)")));
}

TEST(Utils, MainThreadHopRunsInlineOnMainAndWaitsFromElsewhere) {
  bool ran = false;
  // The run loop is not turned before the check, so a block that was merely queued would leave ran
  // false.
  SUtils::runOnMainQueueWithoutDeadlocking([&] { ran = ns::isMainThread(); });
  EXPECT_TRUE(ran) << "inline on the main thread";

  std::atomic<bool> onMain{false}, done{false};
  std::thread worker([&] {
    // done is set after this call returns. Because the call waits for its block, onMain has been
    // written by the time done is true.
    SUtils::runOnMainQueueWithoutDeadlocking([&] { onMain = ns::isMainThread(); });
    done = true;
  });
  // The main thread must run its loop before joining: the worker waits for a block that only the
  // main thread can run, so joining first would block both. The ten seconds bound the wait.
  ns::RunLoop::main()->runUntil([&] { return done.load(); }, std::chrono::seconds(10));
  worker.join();
  EXPECT_TRUE(onMain);
}

}  // namespace
