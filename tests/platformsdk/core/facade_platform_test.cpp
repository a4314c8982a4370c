/*
 * Drives the static TavikSDK facade and the login API against a fake platform server: role
 * reports, return URLs, logout and login refusals. The fixture installs the platform
 * implementation, and its destructor takes it out again because the implementation, the payment
 * provider and the payment plug outlive a single test. Requests are answered asynchronously, so a
 * test scripts the reply, makes the call and runs settle() before it reads the outcome. Return
 * URLs are handled within the call and need no settling.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/foundation/NotificationCenter.h"
#include "platform_server_fixture.h"
#include "platformsdk/core/NSObject+TQLoginAPI.h"
#include "platformsdk/core/TQPayPlug.h"
#include "platformsdk/core/TQValueText.h"
#include "platformsdk/core/TavikPlatformSDK.h"
#include "testing/UiDriver.h"

namespace {

using coretest::str;
using testkit::FakePlatformServer;

class FacadePlatformTest : public coretest::PlatformServerTest {
 protected:
  FacadePlatformTest() { TavikPlatformSDK::install(); }
  ~FacadePlatformTest() override {
    TavikSDK::setImplementation(nullptr);
    TQPayPlug::setPaylaneService(nullptr);
    // No test's result block may hear a later test's return URLs.
    auto plug = TQPayPlug::sharedInstance();
    // A payment call with no block takes the place of the block left by the test. The pay way is
    // moved off paylane for that one call and then put back for the next test.
    plug->setPayWay(TQPayPlug::kPayWayPaylane + 1);
    plug->doPay(nullptr);
    plug->setPayWay(TQPayPlug::kPayWayPaylane);
  }
  testkit::UiDriver ui;
};

// The callback gets 2 when a required value is empty, 1 when the server accepts with code 1, and 0
// when it refuses or cannot be reached.
TEST_F(FacadePlatformTest, RoleReportAnswersTwoOneOrZero) {
  server.answer("User/setRole", FakePlatformServer::codeMsgData(1, str("ok")));
  std::vector<unsigned long> answers;
  auto record = [&](unsigned long r) { answers.push_back(r); };
  TavikSDK::SetUserInfoDataWithRoleId("r1", "Ash", "3", "9", "", "", record);
  // The answer 2 is there before any settle(), so the check happens locally. It is the fifth
  // argument that must not be empty: the later calls with an empty sixth one get 0, not 2.
  EXPECT_EQ(answers, std::vector<unsigned long>{2});
  EXPECT_EQ(server.requestCount(), 0u) << "nothing is sent for an empty value";
  TavikSDK::SetUserInfoDataWithRoleId("r1", "Ash", "3", "9", "Dawn", "ext", record);
  settle();
  // The fifth argument travels under "x" and the sixth under "h".
  auto sent = server.received().back().parameters;
  EXPECT_TRUE(sent["x"].isEqual(str("Dawn")));
  EXPECT_TRUE(sent["h"].isEqual(str("ext")));
  server.answer("User/setRole", FakePlatformServer::codeMsgData(0, str("no")));
  TavikSDK::SetUserInfoDataWithRoleId("r1", "Ash", "3", "9", "Dawn", "", record);
  settle();
  unplug();
  TavikSDK::SetUserInfoDataWithRoleId("r1", "Ash", "3", "9", "Dawn", "", record);
  settle();
  EXPECT_EQ(answers, (std::vector<unsigned long>{2, 1, 0, 0}));
}

// Payment provider that starts nothing in payOrder, so a result can only come from a return URL.
// It keeps the URLs in order of arrival.
class RecordingProvider : public PaylaneService {
 public:
  void payOrder(const ns::Value&, const std::string&, Callback) override {}
  void processOrderWithPaymentResult(const std::string& url, Callback standby) override {
    urls.push_back(url);
    // Calls back before returning, so the plug's result block has already run when the facade call
    // ends.
    standby(ns::Value(ns::Dictionary{{"resultStatus", str("9000")}}));
  }
  std::vector<std::string> urls;
};

TEST_F(FacadePlatformTest, ReturnUrlsAreRoutedByHost) {
  auto provider = std::make_shared<RecordingProvider>();
  TQPayPlug::setPaylaneService(provider);
  std::vector<std::string> results;
  TQPayPlug::sharedInstance()->setPayWay(TQPayPlug::kPayWayPaylane);
  // The block has to be registered before the first URL arrives, since that URL's result is
  // delivered to it.
  TQPayPlug::sharedInstance()->doPay([&](unsigned long, const std::string& message,
                                         const ns::ErrorPtr&) { results.push_back(message); });
  int posted = 0;
  // The observer captures the local `posted` by reference, so it must be removed before this test
  // returns.
  auto token = ns::NotificationCenter::defaultCenter()->addObserver(
      std::string("SendQuickLogin"), nullptr, [&](const ns::Notification&) { ++posted; });
  auto app = ui::Application::sharedApplication();
  auto share = ShareVale::sharedInstance();

  // The counts are running totals over the whole table, not per URL. Row one raises payments to 1,
  // row three raises quick logins to 1, and the remaining rows must leave both totals and the
  // stored account as they were. A null password means that it is not checked.
  struct Case {
    const char* url;
    int payments;
    int quick;
    const char* user;
    const char* password;
  } cases[] = {
      {"TavikPaylaneSchemeg7://safepay/?result=x", 1, 0, "alice", nullptr},
      {"TavikPaylaneSchemeg8://safepay/", 1, 0, "alice", nullptr},  // another game's scheme
      {"TavikPaylaneSchemeg7://TAV_QUICK&bob&pw9/", 1, 1, "bob", "pw9"},
      {"TavikPaylaneSchemeg7://TAV_QUICK/", 1, 1, "bob", "pw9"},  // no account: ignored
      {"otherscheme://TAV_QUICK&eve&x/", 1, 1, "bob", "pw9"},
      {"TavikPaylaneSchemeg7://elsewhere/", 1, 1, "bob", "pw9"},
  };
  for (const auto& c : cases) {
    // The host is split at '&': "TAV_QUICK&bob&pw9" stores bob as the user and pw9 as the
    // password, then posts the notification.
    TavikSDK::application(*app, c.url, ui::ApplicationOptions{});
    EXPECT_EQ(static_cast<int>(provider->urls.size()), c.payments) << c.url;
    EXPECT_EQ(posted, c.quick) << c.url;
    EXPECT_TRUE(share->userName().isEqual(str(c.user))) << c.url;
    if (c.password) {
      EXPECT_TRUE(share->passWord().isEqual(str(c.password))) << c.url;
    }
  }
  EXPECT_EQ(results, std::vector<std::string>{"充值成功"})
      << "the provider's result reaches the plug";
  // With three parts after the marker, the first is the user name, the last is the password and
  // "b" is dropped.
  TavikSDK::application(*app, "TavikPaylaneSchemeg7://TAV_QUICK&a&b&c/", "", ns::Value());
  EXPECT_TRUE(share->userName().isEqual(str("a")));
  EXPECT_TRUE(share->passWord().isEqual(str("c"))) << "the last part is the password";
  ns::NotificationCenter::defaultCenter()->removeObserver(token);
}

TEST_F(FacadePlatformTest, EveryOpenUrlFormRoutesAlike) {
  auto provider = std::make_shared<RecordingProvider>();
  TQPayPlug::setPaylaneService(provider);
  auto app = ui::Application::sharedApplication();
  using Open = std::function<void(const std::string&)>;
  // The three overloads of application() stand behind one signature, so the same URLs can be run
  // through each of them.
  const std::pair<const char*, Open> forms[] = {
      {"openURL:sourceApplication:annotation:",
       [&](const std::string& url) { TavikSDK::application(*app, url, "", ns::Value()); }},
      {"openURL:options:",
       [&](const std::string& url) { TavikSDK::application(*app, url, ui::ApplicationOptions{}); }},
      {"handleOpenURL:", [&](const std::string& url) { TavikSDK::application(*app, url); }},
  };
  std::size_t payments = 0;
  for (const auto& [name, open] : forms) {
    SCOPED_TRACE(name);
    open("TavikPaylaneSchemeg8://safepay/");  // another game's scheme
    open("TavikPaylaneSchemeg7://elsewhere/");
    EXPECT_EQ(provider->urls.size(), payments);
    // The query carries the count from before the payment, so every form sends a different URL.
    // The first sends r=0, the count then goes to 1, and the check below looks for 1 - 1 = 0.
    open("TavikPaylaneSchemeg7://safepay/?r=" + std::to_string(payments));
    ASSERT_EQ(provider->urls.size(), ++payments);
    EXPECT_EQ(provider->urls.back(),
              "TavikPaylaneSchemeg7://safepay/?r=" + std::to_string(payments - 1));
    // Using the count as the user name makes each form's name new, so a name left by the previous
    // form cannot pass.
    open("TavikPaylaneSchemeg7://TAV_QUICK&" + std::to_string(payments) + "&pw/");
    EXPECT_TRUE(
        ShareVale::sharedInstance()->userName().isEqual(str(std::to_string(payments).c_str())));
  }
}

TEST_F(FacadePlatformTest, LoginOutSendsTheLogoutAndEndsAutoLogin) {
  std::vector<std::string> helper;
  // Both callbacks capture the local `helper`, which is why they are replaced with empty ones at
  // the end of the test.
  TavikPlatformSDK::setHelperButton(
      {[&] { helper.push_back("hide"); }, [&] { helper.push_back("cancel"); }});
  ShareVale::sharedInstance()->setLoginStyle(1);
  server.answer("login/logout", FakePlatformServer::zbc(1));
  TavikSDK::LoginOut();
  // The login style and the helper calls are checked before settle(), so they may not wait for the
  // reply. The user name is cleared only once the reply has been handled.
  EXPECT_EQ(ShareVale::sharedInstance()->loginStyle(), 2u);
  EXPECT_EQ(helper, (std::vector<std::string>{"hide", "cancel"}));
  settle();
  EXPECT_TRUE(ShareVale::sharedInstance()->userName().isEqual(str("")));
  TavikPlatformSDK::setHelperButton({});
}

// The reply may clear the name only while it is still the one the logout was sent for. Clearing it
// regardless would log out an account that signed in meanwhile.
TEST_F(FacadePlatformTest, ALateLogoutReplyKeepsTheNextAccountsName) {
  server.answerRaw("login/logout", server.scrambledReply(FakePlatformServer::zbc(1)));
  TQLoginAPI::LonginOutSendToService();                  // sent for "alice"
  ShareVale::sharedInstance()->setUserName(str("bob"));  // a new login before the reply
  settle();
  EXPECT_TRUE(ShareVale::sharedInstance()->userName().isEqual(str("bob")));
}

// A code that is neither a number nor numeric text reads as 0, and a message that cannot be read
// as text gives way to a fixed one. Scalars are converted: "7" becomes code 7 and 42 becomes the
// message "42".
TEST_F(FacadePlatformTest, RepliesOfTheWrongTypeCountAsAbsent) {
  struct Case {
    ns::Value x;
    ns::Value z;
    int64_t code;
    const char* message;
  } cases[] = {
      // A refusal with no readable message still says something.
      {ns::Value(ns::Array{str("a")}), ns::Value(ns::Dictionary{{"k", 1}}), 0, "服务器错误"},
      {ns::Value::null(), ns::Value::null(), 0, "服务器错误"},
      {ns::Value(42), str("7"), 7, "42"},
  };
  for (const auto& c : cases) {
    ns::Dictionary reply{{"z", c.z}, {"x", c.x}};
    server.answer("login/dologin", ns::Value(std::move(reply)));
    std::vector<std::pair<int64_t, std::string>> failures;
    TQLoginAPI::LonginWithUsername(
        str("a"), str("b"), nullptr, [&](const ns::Value& m, const ns::Value& code) {
          failures.emplace_back(code.integerValue(), TQValueText::textOrEmpty(m));
        });
    settle();
    // Exactly one failure call is required, so a refusal may neither be swallowed nor reported
    // twice.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].first, c.code);
    EXPECT_EQ(failures[0].second, c.message);
  }
}

}  // namespace
