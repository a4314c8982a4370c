/*
 * Follows a login from the platform's sign-in through the game server's verification to the result
 * the game receives. Depending on the server's answer, the game gets a success (type 2) at once,
 * or an alert opens and its button decides what follows: an update, a retry, the end of the
 * process or nothing more. The first entry in results is the start-up callback, so a size of 1
 * after a login means the game has heard nothing about it yet. Start-up, the platform key and the
 * forwarding of application events are covered as well.
 */
#include "gamesdk/SLocalizedString.h"
#include "gamesdk/SLoginVerify.h"
#include "platform/foundation/ExitHook.h"
#include "tests/gamesdk/platform_plugin_fixture.h"

namespace plugintest {
namespace {

using ns::Dictionary;
using ns::Value;
using testkit::FakeGameServer;
using testkit::Reply;

// Falls back to the key when there is no translation, so expectations follow the string table in
// use instead of fixed texts.
std::string text(const char* key) { return SLocalizedString(key).value_or(key); }

// A login asked for before start-up first brings the start-up callback and then opens the login
// view, without a second call from the game. Further start-up calls on the same wrapper add no
// callback.
TEST_F(PlatformPluginTest, InitIsReportedOnceAndAnEarlyLoginIsReplayed) {
  wrapper->doLogin();
  EXPECT_EQ(events, (std::vector<std::string>{"callback 0", "loadLoginView"}));
  wrapper->initSDK();
  wrapper->doInitSDKSuccess();
  EXPECT_EQ(results.size(), 1u);

  // The start-up hook also reports "init" to the server.
  auto fresh = std::make_shared<SPlatformWrapper>();
  SPluginManager::getInstance()->setPlugins({fresh});
  fresh->initialize();
  // The new wrapper reports its own start-up, so "once" holds per wrapper and not for the whole
  // process.
  EXPECT_EQ(results.size(), 2u);
  EXPECT_TRUE(waitFor([&] { return log.contains("DAZIV:Analytics init 提交成功"); }));
  EXPECT_EQ(formsFor("init").size(), 1u);
}

// "custom" reaches the game as the server sent it: a text stays a text.
TEST_F(PlatformPluginTest, CustomKeepsItsType) {
  const std::pair<const char*, Value> cases[] = {
      {R"("vip-7")", Value("vip-7")},
      {"12", Value(12)},
      {R"({"vip":1})", Value(Dictionary{{"vip", 1}})},
  };
  for (const auto& [custom, expected] : cases) {
    SCOPED_TRACE(custom);
    platformLogin(
        FakeGameServer::envelope(0, "ok", std::string(R"({"uid":"u1","custom":)") + custom + "}"));
    EXPECT_EQ(results.back().type, 2);
    EXPECT_EQ(results.back().result["extend"], expected);
  }
}

// The flag may be a text or a number, as "1" and 1 give the same key. A value outside 0 and 1, or
// none, gives an empty key.
TEST_F(PlatformPluginTest, PlatformKeyFollowsIsHuTong) {
  struct Case {
    Value flag;
    std::string key;
  };
  for (const Case& c : {Case{"0", "lumorai"}, Case{"1", "lumora"}, Case{1, "lumora"}, Case{"2", ""},
                        Case{Value(), ""}}) {
    Dictionary params;
    params.setObject("isHuTong", c.flag);
    SDataCenter::getInstance()->setSDKParams(params);
    EXPECT_EQ(wrapper->getPlatformKey(), c.key) << ns::describe(c.flag);
  }
  EXPECT_EQ(wrapper->getPlatformSDKVersion(), "3.3");
}

TEST_F(PlatformPluginTest, VerifiedLoginReportsTheUser) {
  platformLogin(FakeGameServer::envelope(0, "ok", R"({"uid":"u1","pfid":7,"token":"t"})"));
  auto form = formsFor("login").back();
  EXPECT_EQ(form.value("username"), "user1");
  EXPECT_EQ(form.value("sign"), "sig1");
  EXPECT_EQ(form.value("logintime"), "1700000000");
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[1].type, 2);
  // Names and types change on the way: the numeric pfid 7 becomes the text "7" under platformId.
  // The answer has no app id, and the game sees "0".
  EXPECT_EQ(
      results[1].result,
      Value(Dictionary{{"userId", "u1"}, {"token", "t"}, {"platformId", "7"}, {"appId", "0"}}));
  EXPECT_EQ(wrapper->getUser(), results[1].result);

  // A later answer without "data" is still a success, but without a user.
  platformLogin(Reply::json(R"({"errno":0,"errmsg":"ok"})"));
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[2].type, 2);
  EXPECT_TRUE(results[2].result.isNil());
  // The user of the first login must not survive a success that names nobody.
  EXPECT_TRUE(wrapper->getUser().isNil());
}

// The platform's own code and text are not passed on: -10 and -9 both reach the game as code "11"
// with the same message.
TEST_F(PlatformPluginTest, PlatformLoginFailureIsAlwaysTheGenericOne) {
  wrapper->initSDK();
  wrapper->doLogin();
  tavik->loginFailure(-10, "SDK需要更新");
  tavik->loginFailure(-9, "注销");
  ASSERT_EQ(results.size(), 3u);
  for (int i : {1, 2}) {
    EXPECT_EQ(results[i].type, 3);
    EXPECT_EQ(results[i].result, Value(Dictionary{{"code", "11"}, {"message", "登录失败"}}));
  }
}

TEST_F(PlatformPluginTest, UpdateAddressOtherThanHttpIsNotOpened) {
  platformLogin(Reply::json(R"({"errno":30002,"errmsg":"m","updateurl":"itms-services://x?y",)"
                            R"("isforce":1,"data":{"uid":"u1"}})"));
  // The button is there and can be tapped; the address is refused only at the moment of opening,
  // which leaves a log line.
  ASSERT_TRUE(ui.answerAlert(text("update_now")));
  EXPECT_TRUE(ui::Application::sharedApplication()->openedURLs().empty());
  EXPECT_TRUE(log.contains("not opened: a server address that is not http or https"));
}

// The alert shows the server's message as it came, while the stored update info turns each | into
// a line break. A forced update has no cancel button, so the login cannot go on past it.
TEST_F(PlatformPluginTest, UpdateOfferForcedOpensTheAddressOnly) {
  platformLogin(Reply::json(
      R"({"errno":30002,"errmsg":"新版本|请更新","title":"更新","vcode":"12","vname":"1.2",)"
      R"("updateurl":"https://example.com/app","isforce":1,"data":{"uid":"u1"}})"));
  EXPECT_EQ(alertTag(), 30002);
  EXPECT_EQ(ui.alertTitle(), "更新");
  EXPECT_EQ(ui.alertMessage(), "新版本|请更新");
  EXPECT_EQ(ui.alertButtons(), std::vector<std::string>{text("update_now")});
  auto update = wrapper->loginVerifyHandler()->loginVerify()->appUpdateInfo();
  ASSERT_TRUE(update);
  EXPECT_EQ(update->content, "新版本\n请更新");
  EXPECT_EQ(update->getPropertys(), Value(Dictionary{{"versionCode", "12"},
                                                     {"versionName", "1.2"},
                                                     {"content", "新版本\n请更新"},
                                                     {"url", "https://example.com/app"},
                                                     {"isForce", "1"}}));

  ASSERT_TRUE(ui.answerAlert(text("update_now")));
  EXPECT_EQ(ui::Application::sharedApplication()->openedURLs(),
            std::vector<std::string>{"https://example.com/app"});
  EXPECT_EQ(results.size(), 1u) << "no login result after the update was opened";
}

// Cancelling resumes the login with the data that came along with the offer, here user u9. Without
// a title from the server the alert uses the general hint.
TEST_F(PlatformPluginTest, UpdateOfferNotForcedCanBeSkipped) {
  platformLogin(Reply::json(R"({"errno":30002,"errmsg":"m","updateurl":"https://x","isforce":0,)"
                            R"("data":{"uid":"u9"}})"));
  EXPECT_EQ(ui.alertTitle(), text("hint"));
  EXPECT_EQ(ui.alertButtons(), (std::vector<std::string>{text("cancel"), text("update_now")}));
  ASSERT_TRUE(ui.answerAlert(text("cancel")));
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[1].type, 2);
  EXPECT_EQ(results[1].result["userId"], Value("u9"));
  EXPECT_TRUE(ui::Application::sharedApplication()->openedURLs().empty());
}

TEST_F(PlatformPluginTest, StopOrderReportsThenEndsTheProcess) {
  platformLogin(FakeGameServer::envelope(30001, "账号已封停"));
  EXPECT_EQ(alertTag(), 30001);
  EXPECT_EQ(ui.alertButtons(), std::vector<std::string>{text("confirm")});
  // Must exist before the tap, so that the exit arrives as an exception the test can catch and its
  // code can be read.
  ns::ExitRecorder exits;
  EXPECT_THROW(ui.answerAlert(text("confirm")), ns::ExitRequested);
  EXPECT_EQ(exits.codes(), std::vector<int>{0});
  // The game is told before the process ends, and with code "-1" rather than the server's 30001.
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[1].type, 3);
  EXPECT_EQ(results[1].result, Value(Dictionary{{"code", "-1"}, {"message", "账号已封停"}}));
}

TEST_F(PlatformPluginTest, OtherServerCodesOnlyShowTheMessage) {
  platformLogin(FakeGameServer::envelope(40001, "签名错误"));
  EXPECT_EQ(alertTag(), 40001);
  EXPECT_EQ(ui.alertMessage(), "签名错误");
  ASSERT_TRUE(ui.answerAlert(text("confirm")));
  // Still only the start-up result: for such a code the game gets no callback, even after the tap.
  EXPECT_EQ(results.size(), 1u);
  EXPECT_FALSE(ui.alertView());
}

TEST_F(PlatformPluginTest, FailedRequestOffersOneRetryThenFails) {
  platformLogin(FakeGameServer::badGateway());
  EXPECT_EQ(alertTag(), -1000);
  EXPECT_EQ(ui.alertTitle(), text("hint"));
  EXPECT_EQ(ui.alertButtons(), std::vector<std::string>{text("retry")});
  // Kept because the alert is gone after the tap, and the game must later receive this same text.
  const std::string message = ui.alertMessage();
  EXPECT_FALSE(message.empty());
  EXPECT_EQ(results.size(), 1u);

  ASSERT_TRUE(ui.answerAlert(text("retry")));
  ASSERT_TRUE(waitFor([&] { return results.size() == 2; }));
  // One form from the first try and one from the retry. The second failure goes straight to the
  // game as type 3.
  EXPECT_EQ(formsFor("login").size(), 2u);
  EXPECT_EQ(results[1].type, 3);
  EXPECT_EQ(results[1].result["message"], Value(message));
  EXPECT_FALSE(ui.alertView()) << "no second retry offer";

  // A new verification starts with its retry allowance again.
  platformLogin(FakeGameServer::badGateway());
  EXPECT_EQ(alertTag(), -1000);
}

// Both forms of the open-URL call, with source and annotation or with options, must hand the
// address on, in order. The orientations are compared with the SDK's own answer for the same
// window, so the wrapper may not alter them.
TEST_F(PlatformPluginTest, ApplicationEventsReachThePlatformSdk) {
  auto& app = *ui::Application::sharedApplication();
  wrapper->applicationDidFinishLaunchingWithOptions(app, {});
  wrapper->applicationOpenURL(app, "scheme://one", "src", Value());
  wrapper->applicationOpenURL(app, "scheme://two", ui::ApplicationOptions{});
  EXPECT_EQ(events, std::vector<std::string>{"didFinishLaunching"});
  EXPECT_EQ(tavik->urls, (std::vector<std::string>{"scheme://one", "scheme://two"}));
  EXPECT_EQ(wrapper->applicationSupportedInterfaceOrientationsForWindow(app, window),
            TavikSDK::application(app, window));
}

}  // namespace
}  // namespace plugintest
