/*
 * Drives the user centre's home screen against a fake platform server and checks what it requests,
 * displays and opens. A test queues replies with server.answer, opens the home, calls the screen's
 * methods or taps its controls, and lets flow() and ui.advance() carry replies, transitions and
 * timed toasts through before it asserts. When a test queues no home reply, the fixture's own one
 * supplies the account on screen. The sub-account's id and name live in the ShareVale singleton,
 * so a test sets them before the step that reads them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/device/Pasteboard.h"
#include "platform/uikit/AlertController.h"
#include "platform/uikit/Application.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/core/TQApi.h"
#include "platformsdk/core/TQSuSubNameVC.h"
#include "platformsdk/core/TQSuWebVC.h"
#include "platformsdk/usercenter/TQSuBillVC.h"
#include "platformsdk/usercenter/TQSuWalletVC.h"
#include "platformsdk/usercenter/TQUserMsgVC.h"
#include "user_centre_window_fixture.h"

namespace {

using ns::Value;
using testkit::FakePlatformServer;
using uctest::str;

// Keeps the steps the home tests share. The home sits at the bottom of tab 0's navigation stack,
// so whatever a route pushes turns up in top().
class UserHomeTest : public uctest::UserCentreWindowTest {
 protected:
  // The user centre open on its home, the menu wired.
  std::shared_ptr<TQSuUserVC> openHome() {
    open();
    auto h = home();
    // An ASSERT macro needs a function returning void, so a failure here is recorded and the test
    // goes on with whatever home() gave.
    EXPECT_TRUE(h && h->isLayout);
    return h;
  }
  ui::ViewControllerPtr top() { return tab(0)->topViewController(); }
  // The search goes by text alone, so a message left over from an earlier step would also match;
  // let the clock run between two toasts.
  bool toastShown(const std::string& text) { return ui.findByText(text) != nullptr; }
};

TEST_F(UserHomeTest, LoadsOnTheFirstAppearanceAndOnEveryReturn) {
  auto h = openHome();
  EXPECT_EQ(requests("sdkhomexiaov2/index"), 1u);
  // Comparing the vectors checks order as well as content, so an extra, missing or moved key fails
  // here.
  EXPECT_EQ(coretest::keysOf(lastSent("sdkhomexiaov2/index")),
            (std::vector<std::string>{"username", "appid", "gid", "cpsId"}))
      << "no sub-account: no xiaohao_id";
  // The first way to return: a screen is pushed and popped again. Each advance lets its transition
  // finish, so the home really leaves and reappears before the second request is counted.
  h->goToWebVc();
  ui.advance(1);
  tab(0)->popViewControllerAnimated(true);
  ui.advance(1);
  flow();
  EXPECT_EQ(requests("sdkhomexiaov2/index"), 2u);
  // The second way to return: switching to another tab and back. No screen is pushed this time,
  // yet the count still goes from 2 to 3.
  container()->setSelectedIndex(2);
  ui.settle();
  container()->setSelectedIndex(0);
  flow();
  EXPECT_EQ(requests("sdkhomexiaov2/index"), 3u);

  // The id is set after the home has opened, so the next load has to read the singleton when it
  // sends, not a copy taken earlier.
  ShareVale::sharedInstance()->xiaohao_id = Value(42);
  h->loadData();
  flow();
  Value sent = lastSent("sdkhomexiaov2/index");
  EXPECT_TRUE(sent["xiaohao_id"].isEqual(Value(42)));
  EXPECT_TRUE(sent["username"].isEqual(str("alice")) && sent["gid"].isEqual(str("g7")) &&
              sent["appid"].isEqual(str("app3")) && sent["cpsId"].isEqual(str("ch9")));
}

TEST_F(UserHomeTest, ShowsTheAccountFromTheReply) {
  // The sub-account name comes from the singleton and not from the reply, so it has to be in place
  // before the home fills its labels.
  ShareVale::sharedInstance()->xiaohao_nickName = str("小号1");
  auto h = openHome();
  EXPECT_EQ(h->nickL->text(), "小明");
  EXPECT_EQ(h->nameL->text(), "账号：alice");
  EXPECT_EQ(h->xiaohao_nickL->text(), "小号名：小号1");
  EXPECT_EQ(h->ptbL->text(), "120");
  EXPECT_EQ(h->djqL->text(), "30");
  EXPECT_EQ(h->xinL->text(), "7");
  EXPECT_EQ(h->walletL->text(), "12.50");
  EXPECT_FALSE(h->vipPic->isHidden());
  // The constant follows the VIP picture: 60 while the picture shows, 5 once the second reply
  // hides it.
  EXPECT_EQ(h->payPicLeft->constant, 60);
  EXPECT_EQ(h->couponMoneyL->attributedText().string(), "￥20");
  EXPECT_EQ(h->couponNumL->text(), "共2张");
  EXPECT_FALSE(h->msgNumL->isHidden());
  EXPECT_EQ(h->msgNumL->text(), "3");
  EXPECT_TRUE(h->isBang());
  EXPECT_EQ(h->mobileTitleL->text(), "更换手机号");
  EXPECT_EQ(h->mobileL->text(), "138****5678");
  EXPECT_FALSE(h->isRz());
  EXPECT_EQ(h->rzL->text(), "未认证");
  EXPECT_EQ(h->versionL->text(), "8");

  // Each override flips one branch. An empty picture address hides the VIP picture, an empty
  // nickname falls back to a placeholder, zero unread messages hide the badge, the string "0"
  // counts as no phone bound, and a true id_card counts as verified.
  server.answer("sdkhomexiaov2/index", homeReply({{"vippic", str("")},
                                                  {"nicename", str("")},
                                                  {"weidu", Value(0)},
                                                  {"ismobile", str("0")},
                                                  {"id_card", Value(true)},
                                                  {"wallet", Value(131072.01)}}));
  h->loadData();
  flow();
  EXPECT_TRUE(h->vipPic->isHidden());
  EXPECT_EQ(h->payPicLeft->constant, 5);
  EXPECT_EQ(h->nickL->text(), "昵称");
  EXPECT_TRUE(h->msgNumL->isHidden());
  EXPECT_EQ(h->mobileTitleL->text(), "手机绑定");
  EXPECT_EQ(h->mobileL->text(), "去绑定");
  EXPECT_EQ(h->rzL->text(), "已认证");
  // A float near 131072 moves in steps of 1/64, so 131072.01 would be stored as 131072.015625 and
  // print as 131072.02. The amount has to stay a double up to the formatting.
  EXPECT_EQ(h->walletL->text(), "131072.01") << "cents stay right above 2^17";
}

TEST_F(UserHomeTest, RepliesOfWrongTypesReadAsAbsent) {
  // Null, a dictionary and an array stand where text or numbers are expected. Fields with a
  // fallback show it, the coin balance goes blank, and the wallet is still formatted as a zero
  // amount.
  server.answer("sdkhomexiaov2/index", homeReply({{"vippic", Value::null()},
                                                  {"nicename", Value(ns::Dictionary{})},
                                                  {"money", Value(ns::Array{})},
                                                  {"wallet", Value(ns::Array{})},
                                                  {"weidu", Value(ns::Dictionary{{"n", Value(2)}})},
                                                  {"user_login", Value::null()}}));
  auto h = openHome();
  EXPECT_TRUE(h->vipPic->isHidden());
  EXPECT_EQ(h->nickL->text(), "昵称");
  EXPECT_EQ(h->ptbL->text(), "");
  EXPECT_EQ(h->walletL->text(), "0.00");
  EXPECT_TRUE(h->msgNumL->isHidden());
  EXPECT_EQ(h->nameL->text(), "账号：");
  EXPECT_EQ(h->xiaohao_nickL->text(), "小号名：") << "no sub-account name";

  // The envelope reports success here, so it is the payload's type alone that is tested: an array
  // where an object belongs.
  server.answer("sdkhomexiaov2/index", FakePlatformServer::abc(1, str("ok"), Value(ns::Array{})));
  h->loadData();
  flow();
  EXPECT_EQ(h->nickL->text(), "昵称") << "a \"c\" that is no object is an empty account";
}

TEST_F(UserHomeTest, ARefusalOrAnUnreachableServerLeavesTheScreenAsItWas) {
  auto h = openHome();
  // A first argument of 0 makes the reply a refusal, and its message becomes the toast. The labels
  // keep the values of the load before it.
  server.answer("sdkhomexiaov2/index", FakePlatformServer::abc(0, str("请重新登录")));
  h->loadData();
  flow();
  EXPECT_TRUE(toastShown("请重新登录"));
  EXPECT_EQ(h->nickL->text(), "小明");
  // Three seconds take the first toast off the screen before the next failure shows its own.
  ui.advance(3);
  // With the server gone there is no reply to take a message from, so the toast has to be the
  // client's own text.
  unplug();
  h->loadData();
  flow();
  EXPECT_TRUE(toastShown("服务器错误"));
  EXPECT_EQ(h->walletL->text(), "12.50");
}

TEST_F(UserHomeTest, RoutesToEveryTarget) {
  // The opened lists load at once; an empty refusal keeps them quiet.
  for (const char* path : {"Userexpand/getptblog", "Sdkhome/getdjqlog", "Sdkhome/getstarcoinlog",
                           "Sdkdetailxiaov2/couponlists", "Mynews/listnews", "Sdkhome/bookinglist"})
    server.answer(path, FakePlatformServer::abc(0, str("")));
  ShareVale::sharedInstance()->iosWapBoxUrl = str("TenvoBox://open?g=7");
  auto h = openHome();
  auto app = ui::Application::sharedApplication();
  // The application object is shared, and the last checks compare its whole list of opened URLs,
  // so openings recorded earlier have to go first.
  app->clearOpenedURLs();
  // The name matches the scheme of the address set above, which lets menu 10 leave for that app
  // instead of pushing a screen.
  app->installApp("TenvoBox");

  struct Case {
    // Used for more than failure messages: the ledger check below compares this text with the kind
    // the bill screen reports, so renaming a ledger row breaks that check.
    const char* name;
    std::function<void()> act;
    const char* pushed;  // class of the screen on top afterwards; "" when nothing is pushed
  } cases[] = {
      {"coin ledger", [&] { h->goToPtbVc(); }, "TQSuBillVC"},
      {"voucher ledger", [&] { h->goToBillVc(); }, "TQSuBillVC"},
      {"star ledger", [&] { h->goToStarsVc(); }, "TQSuBillVC"},
      {"coupons", [&] { h->goToCouponVc(); }, "TQSuCouponVC"},
      {"wallet", [&] { h->doShowWalletVC(); }, "TQSuWalletVC"},
      {"sub-accounts", [&] { h->goToSubNameVC(); }, "TQSuSubNameVC"},
      {"title rules", [&] { h->goToWebVc(); }, "TQSuWebVC"},
      {"menu 11", [&] { ui.tap(h->btnsView->viewWithTag(11)); }, "TQUserMsgVC"},
      {"menu 12", [&] { ui.tap(h->btnsView->viewWithTag(12)); }, "TQSuWebVC"},
      {"menu 13", [&] { ui.tap(h->btnsView->viewWithTag(13)); }, "TQSuOrderVC"},
      {"menu 10", [&] { ui.tap(h->btnsView->viewWithTag(10)); }, ""},
  };
  for (const auto& c : cases) {
    c.act();
    ui.advance(1);
    auto screen = top();
    if (*c.pushed) {
      EXPECT_EQ(screen->className(), c.pushed) << c.name;
      // The home plus one pushed screen. The count holds for each row because the loop pops back
      // to the root before the next one.
      EXPECT_EQ(tab(0)->viewControllers().size(), 2u) << c.name;
    } else {
      EXPECT_EQ(screen, h) << c.name;
    }
    // The cast gives null for other classes, so each of the blocks below runs just for the screens
    // it describes.
    if (auto web = std::dynamic_pointer_cast<TQSuWebVC>(screen)) {
      EXPECT_TRUE(web->isShowSuperVc) << c.name;
      // More than one row lands on a web screen, and the title it was given tells which address to
      // expect.
      if (web->name == "智能客服") {
        EXPECT_EQ(web->url,
                  "https://chat.invalid/webchatbot/h5chat.html?sysNum=0&sourceId=0&lang=zh_CN");
      } else {
        EXPECT_EQ(web->url, server.apiBase() + "Agreement/tx") << web->name;
      }
    }
    // The wallet makes no home request of its own here; it is handed the account dictionary the
    // home has loaded.
    if (auto wallet = std::dynamic_pointer_cast<TQSuWalletVC>(screen)) {
      EXPECT_TRUE(wallet->dataDic["user_login"].isEqual(str("alice")));
    }
    if (auto sub = std::dynamic_pointer_cast<TQSuSubNameVC>(screen)) {
      EXPECT_EQ(sub->iconUrl, "http://127.0.0.1:1/a.png");
    }
    if (auto bill = std::dynamic_pointer_cast<TQSuBillVC>(screen)) {
      // Two flags describe three ledgers, and the voucher ledger is the one with neither set. Both
      // set at once would read as the coin ledger here, which is why the check below rules that
      // out.
      const std::string ledger = bill->isPtb()     ? "coin ledger"
                                 : bill->isStars() ? "star ledger"
                                                   : "voucher ledger";
      EXPECT_EQ(ledger, c.name);
      EXPECT_FALSE(bill->isPtb() && bill->isStars());
    }
    if (auto messages = std::dynamic_pointer_cast<TQUserMsgVC>(screen)) {
      ASSERT_TRUE(messages->refreshBlock());
      // Runs the callback the message list was given, as if one message had been read: the badge
      // goes from 3 to 2 without a new reply.
      messages->refreshBlock()();
      EXPECT_EQ(h->msgNumL->text(), "2") << "the list's read mark counts the home's badge down";
    }
    // Menu 10 pushed nothing, so there is nothing to pop. After the other rows the home reappears
    // and loads again, and flow() lets that request end before the next row.
    if (screen != h) tab(0)->popToRootViewControllerAnimated(false);
    flow();
  }
  EXPECT_EQ(app->openedURLs(), std::vector<std::string>{"TenvoBox://open?g=7"});
  EXPECT_TRUE(h->unroutedScenes.empty());
}

TEST_F(UserHomeTest, LogoutFromTheSubAccountScreenIsTheHomesLogout) {
  std::vector<std::string> codes;
  // The failure callback is where a logout is reported to the game, so the codes are gathered
  // there. The exact comparison below also fails if the logout is reported twice.
  KPTHelperBtn::shared()->FailedBlock = [&](const std::string&, const std::string& code) {
    codes.push_back(code);
  };
  auto h = openHome();
  // The window is fetched before the logout, so the same object can be examined once it has been
  // hidden.
  auto w = window();
  h->goToSubNameVC();
  ui.advance(1);
  auto sub = std::dynamic_pointer_cast<TQSuSubNameVC>(top());
  ASSERT_TRUE(sub);
  sub->doLogout();
  ui.advance(0.5);
  EXPECT_EQ(codes, std::vector<std::string>{"-9"});
  EXPECT_TRUE(w->isHidden());
}

TEST_F(UserHomeTest, PhoneAndPasswordOverlays) {
  // With no phone bound, the password form is refused with a toast and the cover is not put on
  // screen, which a cover without a superview shows.
  server.answer("sdkhomexiaov2/index", homeReply({{"ismobile", Value(0)}}));
  auto h = openHome();
  h->showForgetView();
  EXPECT_TRUE(toastShown("请先绑定手机号"));
  EXPECT_FALSE(h->coverView()->superview());

  h->showBangView();
  // The nesting is the form in the cover and the cover in the home's view, so taking the cover
  // away closes the form with it.
  EXPECT_EQ(h->bangView()->superview(), h->coverView());
  EXPECT_EQ(h->coverView()->superview(), h->view());
  // Calls the form's success callback directly, with no request sent. The home has to take the new
  // state and the masked number from this call alone.
  h->bangView()->backBlock("139****0000");
  EXPECT_TRUE(toastShown("绑定成功"));
  EXPECT_TRUE(h->isBang());
  EXPECT_EQ(h->mobileL->text(), "139****0000");
  // Cleared by hand, so that the next superview checks show what the next call does and not what
  // this one left behind.
  h->coverView()->removeFromSuperview();

  h->showForgetView();
  EXPECT_EQ(h->forgetView()->superview(), h->coverView());
  EXPECT_TRUE(h->forgetView()->isShowCover);
  h->coverView()->removeFromSuperview();
  h->forgetView()->removeFromSuperview();

  // The same call now brings up the unbinding form, because the account counts as bound since the
  // callback above.
  h->showBangView();
  EXPECT_EQ(h->jieView()->superview(), h->coverView());
  h->jieView()->backBlock();
  EXPECT_TRUE(toastShown("解绑成功"));
  EXPECT_FALSE(h->isBang());
  EXPECT_EQ(h->mobileL->text(), "去绑定");
}

// The home shows one bind form each time: after a binding (and an unbinding) it opens again
// ready, and its commit sends.
TEST_F(UserHomeTest, TheBindFormOpensReadyAgainAfterASuccess) {
  server.answer("sdkhomexiaov2/index", homeReply({{"ismobile", Value(0)}}));
  auto h = openHome();
  server.answer("Sdkhome/bdtel", FakePlatformServer::abc(1, str("ok")));
  server.answer("Sdkhome/jiebang", FakePlatformServer::abc(1, str("")));
  auto bind = [&] {
    h->showBangView();
    auto form = h->bangView();
    EXPECT_EQ(form->superview(), h->coverView());
    // Filling both fields is what makes the commit button usable, and the tap below relies on
    // that.
    form->numF->setText("13812345678");
    form->codeF->setText("1234");
    EXPECT_TRUE(form->commitBtn->isEnabled());
    EXPECT_TRUE(ui.tap(form->commitBtn)) << ui.describe();
    flow();
    ui.advance(3);  // the toast goes
  };
  bind();
  // ASSERT, because the unbinding below needs a bound account; otherwise showBangView would open
  // the binding form again.
  ASSERT_EQ(requests("Sdkhome/bdtel"), 1u);
  ASSERT_TRUE(h->isBang());
  h->showBangView();
  h->jieView()->codeF->setText("4321");
  ASSERT_TRUE(ui.tap(h->jieView()->commitBtn)) << ui.describe();
  flow();
  ui.advance(3);
  ASSERT_FALSE(h->isBang());
  bind();
  // A count of 2 proves that the reopened form sent its own request. The bound state alone would
  // not show that.
  EXPECT_EQ(requests("Sdkhome/bdtel"), 2u);
  EXPECT_TRUE(h->isBang());
}

TEST_F(UserHomeTest, RealNameOverlayOnlyForAnUnverifiedAccount) {
  auto h = openHome();
  h->goToRz();
  auto form = h->rzView();
  ASSERT_EQ(form->superview(), h->coverView());
  EXPECT_TRUE(form->isShowCover);
  // A web address this time, where the routing test uses an app scheme: the reward page then opens
  // inside the form and no URL goes to the system. It is set after the form has opened, so the tap
  // reads it.
  ShareVale::sharedInstance()->iosWapBoxUrl = str("http://box.invalid/reward");
  ASSERT_TRUE(ui.tapText("领取实名礼包"));
  EXPECT_EQ(h->webView()->superview(), form);
  EXPECT_EQ(h->webView()->name(), "实名奖励领取");
  EXPECT_EQ(h->webView()->url(), "http://box.invalid/reward");
  EXPECT_TRUE(h->webView()->isShowMore());
  EXPECT_TRUE(ui::Application::sharedApplication()->openedURLs().empty()) << "shown in the form";
  form->goToDetail();
  // The home's web view moves on from the reward page to the details page: title and address
  // change, and the "more" control that the reward page had is switched off.
  EXPECT_EQ(h->webView()->superview(), form);
  EXPECT_EQ(h->webView()->name(), "防沉迷系统详情");
  EXPECT_EQ(h->webView()->url(), server.apiBase() + "Agreement/Information2");
  EXPECT_FALSE(h->webView()->isShowMore());
  form->rzBlock();
  EXPECT_TRUE(toastShown("认证成功"));
  EXPECT_EQ(h->rzL->text(), "已认证");

  // Both the cover and the form are detached first, so the form can have a superview at the end
  // only if goToRz adds it again.
  h->coverView()->removeFromSuperview();
  form->removeFromSuperview();
  h->goToRz();
  EXPECT_FALSE(form->superview()) << "verified: the form stays closed";
}

TEST_F(UserHomeTest, SwitchesAndCopy) {
  auto h = openHome();
  auto share = ShareVale::sharedInstance();
  // The switch and the stored flag are opposites: selected means isNotAutoLogin is false. Two taps
  // take the flag to true and back.
  EXPECT_TRUE(h->autoLoginBtn->isSelected());
  ui.tap(h->autoLoginBtn);
  EXPECT_TRUE(share->isNotAutoLogin());
  ui.tap(h->autoLoginBtn);
  EXPECT_FALSE(share->isNotAutoLogin());

  ASSERT_TRUE(h->suspendStatusBtn->isSelected());
  ui.tap(h->suspendStatusBtn);
  ui.advance(1);
  EXPECT_EQ(ui.alertTitle(), "温馨提示");
  EXPECT_EQ(ui.alertMessage(), "确定关闭悬浮窗？关闭后需要重新启动游戏才能显示悬浮窗");
  // Cancelling has to leave both the switch and the stored flag alone, although the tap has
  // already happened.
  ASSERT_TRUE(ui.answerAlert("取消"));
  ui.advance(1);
  EXPECT_TRUE(h->suspendStatusBtn->isSelected());
  EXPECT_FALSE(share->isHideSuspend);
  ui.tap(h->suspendStatusBtn);
  ui.advance(1);
  ASSERT_TRUE(ui.answerAlert("确定"));
  ui.advance(1);
  EXPECT_FALSE(h->suspendStatusBtn->isSelected());
  EXPECT_TRUE(share->isHideSuspend);
  // Switching back on asks nothing and changes just the switch. The hide flag stays set, so the
  // two disagree from here on.
  ui.tap(h->suspendStatusBtn);
  EXPECT_TRUE(h->suspendStatusBtn->isSelected());
  EXPECT_TRUE(share->isHideSuspend) << "back only after a restart";
  EXPECT_FALSE(ui.alertController());

  share->xiaohao_nickName = str("小号1");
  h->doCopy();
  EXPECT_EQ(dev::Pasteboard::generalPasteboard()->string(), "账号：alice\n小号1");
  // The text is on the pasteboard at once, while the toast waits for another 0.1 s.
  EXPECT_FALSE(toastShown("账号复制成功"));
  ui.advance(0.1);
  EXPECT_TRUE(toastShown("账号复制成功"));
  // No sub-account name (none, or JSON null): nothing follows the account line.
  for (const ns::Value& missing : {ns::Value(), ns::Value::null()}) {
    share->xiaohao_nickName = missing;
    h->doCopy();
    // The line break after the account stays even when no name follows it.
    EXPECT_EQ(dev::Pasteboard::generalPasteboard()->string(), "账号：alice\n")
        << (missing.isNil() ? "nil" : "null");
  }
}

TEST_F(UserHomeTest, AReadMessageCountsTheBadgeDown) {
  // The unread count arrives as a string here and still has to count down as a number.
  server.answer("sdkhomexiaov2/index", homeReply({{"weidu", str("2")}}));
  auto h = openHome();
  h->refreshMsgNum();
  EXPECT_EQ(h->msgNumL->text(), "1");
  EXPECT_FALSE(h->msgNumL->isHidden());
  h->refreshMsgNum();
  // The label is updated to 0 as well as hidden, so its text stays in step with the count.
  EXPECT_EQ(h->msgNumL->text(), "0");
  EXPECT_TRUE(h->msgNumL->isHidden());
}

TEST_F(UserHomeTest, TheTitleBadgeOpensTheTitleRules) {
  auto h = openHome();
  ASSERT_FALSE(h->payPic->gestureRecognizers().empty());
  // Fires the picture's gesture handler directly, so the test covers the wiring and not the hit
  // area.
  h->payPic->gestureRecognizers().front()->sendActions();
  ui.advance(1);
  auto web = std::dynamic_pointer_cast<TQSuWebVC>(top());
  ASSERT_TRUE(web);
  EXPECT_EQ(web->name, "用户头衔等级说明");
}

// Last in the program: the missing scenes stand in for the real ones from here on.
TEST_F(UserHomeTest, ScenesThisBuildLacksAreRecordedAndNothingIsPushed) {
  // Both ids are replaced before the home opens. Each route then has to note the id it failed to
  // find, in call order, and leave the stack with the home alone.
  for (const char* id : {"TQSuBillVC", "TQSuCouponVC"}) uctest::stubScene(id, false);
  auto h = openHome();
  h->goToStarsVc();
  h->goToCouponVc();
  ui.advance(1);
  EXPECT_EQ(tab(0)->viewControllers().size(), 1u);
  EXPECT_EQ(h->unroutedScenes, (std::vector<std::string>{"TQSuBillVC", "TQSuCouponVC"}));
}

}  // namespace
