/*
 * Plays a person at the login window and checks the screen, the requests that reach a fake server
 * and what the game is told. Most tests script the replies, open the window, act through panels or
 * handlers, then let time pass with flow(), ui.advance() or until(). The road under test runs from
 * a login request through an optional real-name form and notice to the sub-account picker, whose
 * check request leads to the success report. Session values live in the ShareVale singleton, which
 * tests fill beforehand or read afterwards. The later fixtures fail, delay or reorder the list
 * replies to see which one the picker keeps.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "held_replies.h"
#include "login_window_fixture.h"
#include "platform/device/PhotoAlbum.h"
#include "platform/graphics/ImageSource.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Screen.h"
#include "platformsdk/core/NetWorkManager.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/core/TQNoticeVC.h"
#include "platformsdk/core/TQSdkInitUtil.h"
#include "platformsdk/core/TQSubViewCell.h"
#include "platformsdk/core/TQUpdateView.h"
#include "platformsdk/core/TQValueText.h"
#include "testing/LoginPlayer.h"

namespace {

using coretest::str;
using logintest::LoginWindowTest;
using testkit::FakePlatformServer;

// Finds the notice by type among the window's child controllers and gives the first one, or null
// when none is up. Tests therefore use it both as a handle and as a yes-or-no check.
std::shared_ptr<TQNoticeVC> noticeOf(TQLoginVC& vc) {
  for (const auto& child : vc.childViewControllers())
    if (auto n = std::dynamic_pointer_cast<TQNoticeVC>(child)) return n;
  return nullptr;
}

// Walks the whole road once and checks each stop: login reply, notice, picker, check request,
// success report, closed window. The steps depend on each other, so the checks for things that
// must not have happened yet matter as much as the others.
TEST_F(LoginWindowTest, PasswordRoadThroughNoticeAndSubAccountPick) {
  scriptRoad();
  openLogin();
  ASSERT_EQ(TQLoginVC::openControllers().size(), 1u);
  auto window = vc().keyWindow;
  EXPECT_FALSE(window->isHidden());
  EXPECT_FALSE(window->isKeyWindow()) << "the login window is never key";
  EXPECT_TRUE(game->isKeyWindow());
  // One entry so far; the two that follow when the login ends are checked at the bottom, so this
  // list also proves their order.
  EXPECT_EQ(helper, std::vector<std::string>{"hide"});

  passwordLogin("alice1", "secret");
  auto share = ShareVale::sharedInstance();
  EXPECT_EQ(share->loginStyle(), 1u);
  // The kept password is the one the server's reply carries, not the "secret" that was typed.
  EXPECT_TRUE(share->passWord().isEqual(str("pw-echo")));
  EXPECT_TRUE(share->sid().isEqual(str("sid-1")));
  EXPECT_EQ(paths().back(), "login/dologin");

  flow(1);  // the post-login steps wait a second
  auto notice = noticeOf(vc());
  ASSERT_TRUE(notice) << ui.failureReport("notice");
  EXPECT_EQ(notice->textView->text(), "维护公告");
  EXPECT_TRUE(vc().loginView->isHidden());
  // Showing a notice stores its id. NoticeRules covers what a stored id does to the next notice.
  EXPECT_TRUE(share->noticeId().isEqual(ns::Value(5)));

  ASSERT_TRUE(ui.tapText("我知道了"));
  flow();
  EXPECT_FALSE(noticeOf(vc()));
  EXPECT_FALSE(vc().loginView->isHidden());
  auto picker = vc().subNameView();
  ASSERT_EQ(picker->tableView->numberOfRowsInSection(0), 2);
  // Index paths are {section, row}, so {0, 0} and {0, 1} are the first two rows of the only
  // section used.
  auto first =
      std::dynamic_pointer_cast<TQSubViewCell>(picker->tableView->cellForRowAtIndexPath({0, 0}));
  auto second =
      std::dynamic_pointer_cast<TQSubViewCell>(picker->tableView->cellForRowAtIndexPath({0, 1}));
  EXPECT_FALSE(first->lastL->isHidden()) << "lasttime 1 marks the last used";
  EXPECT_TRUE(second->lastL->isHidden());

  ASSERT_TRUE(ui.tapText("小一")) << ui.failureReport("pick");
  flow();
  // auto makes a copy here, so the checks below keep looking at this request whatever is sent
  // later.
  auto check = server.received().back();
  EXPECT_EQ(check.path, "Index/adddllog");
  EXPECT_TRUE(check.parameters["xh"].isEqual(str("alice1_x1")));
  EXPECT_TRUE(check.parameters["version"].isEqual(str("8")));
  EXPECT_TRUE(successes.empty()) << "success waits for the card to slide out";

  // Two waits tell two moments apart: after the first 0.3 seconds the game has its success, after
  // the second the window is hidden and its controller gone.
  flow(0.3);
  // One string per success, fields joined by "|". The second is the picked sub-account's username,
  // the same value that share->subUserName() holds.
  EXPECT_EQ(successes, std::vector<std::string>{"1700000000|alice1_x1|sub-sign|2"});
  EXPECT_TRUE(share->subUserName().isEqual(str("alice1_x1")));
  EXPECT_TRUE(share->xiaohao_id.isEqual(ns::Value(11)));
  EXPECT_TRUE(share->xiaohao_nickName.isEqual(str("小一")));
  EXPECT_TRUE(share->isRz().isEqual(str("2")));
  flow(0.3);
  EXPECT_TRUE(window->isHidden());
  EXPECT_TRUE(TQLoginVC::openControllers().empty());
  EXPECT_EQ(helper, (std::vector<std::string>{"hide", "arm with block with login", "show"}));
  EXPECT_TRUE(failures.empty());
}

// The game asking again while the login window shows gets no second window over it: both
// requests hear the one login; once the window closes, the next request opens a new one.
TEST_F(LoginWindowTest, ARequestWhileTheWindowShowsJoinsIt) {
  scriptRoad();
  openLogin();
  // Kept so that this same window can still be asked about, and told from the new one, after its
  // controller has left openControllers().
  auto window = vc().keyWindow;
  openLogin();
  ASSERT_EQ(TQLoginVC::openControllers().size(), 1u);
  EXPECT_EQ(vc().keyWindow, window);

  passwordLogin("alice1", "secret");
  flow(1);
  ASSERT_TRUE(ui.tapText("我知道了"));
  flow();
  ASSERT_TRUE(ui.tapText("小一")) << ui.failureReport("pick");
  flow(0.3);
  // Two equal entries: one login was made, and each of the two openLogin() calls got its result.
  EXPECT_EQ(successes, std::vector<std::string>(2, "1700000000|alice1_x1|sub-sign|2"));
  // Asked while the window closes: a window of its own, the closing one is not reused.
  openLogin();
  // Together with the 0.3 seconds above this is enough for the first window to finish closing,
  // which leaves just the new controller in the list.
  flow(0.3);
  EXPECT_TRUE(window->isHidden());
  ASSERT_EQ(TQLoginVC::openControllers().size(), 1u);
  EXPECT_NE(vc().keyWindow, window);
  EXPECT_FALSE(vc().keyWindow->isHidden());
  // Still two: the third request waits for a login in its own window and is not answered from the
  // one that just ended.
  EXPECT_EQ(successes.size(), 2u);
}

// Each case stores the same name and password and varies only the login style and the switch. Of
// the four, only style 1 with the switch off (notAuto false) sends a login on opening; style 1
// with notAuto true, and styles 2 and 0, send none.
TEST_F(LoginWindowTest, AutoLoginOnlyAfterALoginAndWhenSwitchedOn) {
  struct Case {
    unsigned long style;
    bool notAuto;
    bool requests;
  } cases[] = {{1, false, true}, {1, true, false}, {2, false, false}, {0, false, false}};
  scriptRoad();
  for (const auto& c : cases) {
    auto share = ShareVale::sharedInstance();
    share->setLoginStyle(c.style);
    share->setIsNotAutoLogin(c.notAuto);
    share->setUserName(str("alice1"));
    share->setPassWord(str("kept"));
    // Empties the request log, so a login found below belongs to this case and not to an earlier
    // one.
    server.clearLog();
    openLogin();
    bool sent = false;
    for (const auto& r : server.received())
      if (r.path == "login/dologin") {
        sent = true;
        // The stored password goes out unchanged as "b".
        EXPECT_TRUE(r.parameters["b"].isEqual(str("kept")));
      }
    EXPECT_EQ(sent, c.requests) << "style " << c.style << " not auto " << c.notAuto;
    // The window must be gone before the next case: an openLogin() while one shows joins it
    // instead of opening a new one. The second lets the closing finish.
    vc().goBackToPreviousWindow();
    ui.advance(1);
  }
}

// Covers the phone panel from asking for a code to the notice. The two answers set after
// scriptRoad() are the ones this road needs on top of it.
TEST_F(LoginWindowTest, PhoneCodeRoadWithCountdown) {
  scriptRoad();
  server.answer("Sdkhome/yzm", FakePlatformServer::abc(1, str("sent")));
  server.answer("Login/telregister",
                FakePlatformServer::zbc(1, {{"b", str("13800000000")}, {"tk", str("tok")}}));
  openLogin();
  auto panel = vc().phoneView();
  ui.typeInto(panel->phoneF, "13800000000");
  ASSERT_TRUE(ui.tap(panel->codeBtn));
  flow();
  EXPECT_FALSE(panel->codeBtn->isEnabled());
  // flow() without seconds leaves the countdown at its first value, so the title can be compared
  // exactly.
  EXPECT_EQ(panel->codeBtn->currentTitle(), "剩余30秒");
  EXPECT_TRUE(server.received().back().parameters["type"].isEqual(str("8")));
  // Exactly the 30 seconds the title announced; the button comes back with a different title,
  // offering another code.
  ui.advance(30);
  EXPECT_TRUE(panel->codeBtn->isEnabled());
  EXPECT_EQ(panel->codeBtn->currentTitle(), "重新获取");

  ui.typeInto(panel->codeF, "1234");
  ASSERT_TRUE(ui.tap(buttonIn(panel, "登录")));  // the tick is still off
  // The newest request is still the one for the code, which proves that the tap above sent
  // nothing.
  EXPECT_EQ(server.received().back().path, "Sdkhome/yzm");
  panel->doProtocalBtnClick();
  ASSERT_TRUE(ui.tap(buttonIn(panel, "登录")));
  flow();
  EXPECT_EQ(server.received().back().path, "Login/telregister");
  // The "tk" value of the register reply ends up as the stored login token.
  EXPECT_TRUE(ShareVale::sharedInstance()->loginToken().isEqual(str("tok")));
  // From here the phone road is the password road: after the same one-second wait the notice
  // shows.
  flow(1);
  ASSERT_TRUE(noticeOf(vc()));
}

// Registering with album access saves a screenshot before the login goes out. The test opens the
// saved image and checks pixels to prove that the login window is in it, not just the game window
// beneath.
TEST_F(LoginWindowTest, RegistrationSavesAPictureOfTheLoginWindowThenLogsIn) {
  scriptRoad();
  server.answer("login/register", FakePlatformServer::zbc(1, {{"b", str("tq778899")}}));
  openLogin();
  auto panel = vc().randomView();
  EXPECT_EQ(panel->nameF->text(), "tq778899") << "the proposed name";
  ASSERT_TRUE(ui.tapText("一键注册"));
  panel->doProtocalBtnClick();
  ui.typeInto(panel->pwdF, "secret1");
  ASSERT_TRUE(ui.tap(buttonIn(panel, "注册并登录")));
  flow();
  auto photos = dev::PhotoAlbum::current().photos();
  ASSERT_EQ(photos.size(), 1u);
  auto picture = imageio::ImageSource::createWithURL(photos[0])->createImageAtIndex(0);
  ASSERT_TRUE(picture);
  const double scale = ui::Screen::mainScreen()->scale();
  // Bounds are in points and the image in pixels, hence the screen scale as factor.
  EXPECT_EQ(picture->width(), static_cast<std::size_t>(game->bounds().size.width * scale));
  // The card of the login window sits in the middle; the game window under it is white.
  auto middle = picture->pixelAt(picture->width() / 2, picture->height() / 2);
  // Two pixels in from the corner lies outside the card. A plain white game window would give 255
  // here, so a red value under 200 shows that the dimming layer was captured too.
  auto corner = picture->pixelAt(2, 2);
  EXPECT_EQ(middle.r, 255);
  EXPECT_LT(corner.r, 200) << "the dimmed login window, not the white game window";
  EXPECT_TRUE(ui.findByText("注册成功，已截图"));
  EXPECT_NE(paths().back(), "login/dologin") << "the login follows a second later";
  flow(1);
  // Within that second the newest request was another one; now the login goes out by itself, under
  // the registered name.
  EXPECT_EQ(paths().back(), "login/dologin");
  EXPECT_TRUE(server.received().back().parameters["z"].isEqual(str("tq778899")));
}

// The counterpart of the test above: without access to the album there is no picture, no message
// about one and no one-second delay.
TEST_F(LoginWindowTest, RegistrationWithTheAlbumRefusedLogsInAtOnce) {
  scriptRoad();
  server.answer("login/register", FakePlatformServer::zbc(1, {{"b", str("tq778899")}}));
  ui::PhotoLibrary::setAuthorizationStatus(ui::PhotoAuthorizationStatus::Denied);
  openLogin();
  auto panel = vc().randomView();
  panel->doProtocalBtnClick();
  // Sets the text and calls the handler directly, so this test does not depend on the panel being
  // scrolled into view.
  panel->pwdF->setText("secret1");
  panel->doLoginBtnClick();
  flow();
  // The login is already out after a flow() without seconds, whereas the screenshot road needs
  // flow(1).
  EXPECT_EQ(paths().back(), "login/dologin");
  EXPECT_FALSE(ui.findByText("注册成功，已截图"));
  EXPECT_TRUE(dev::PhotoAlbum::current().photos().empty());
}

// Makes three kinds of login fail in one window and checks the code and text the game hears, in
// order. None of them closes the window or counts as a success.
TEST_F(LoginWindowTest, FailuresReachTheGameAsIntegersAndTheWindowStays) {
  scriptRoad();
  // The login refusal carries its text in "x", the registration refusal in "d"; both texts must
  // reach the game.
  server.answer("login/dologin", FakePlatformServer::zbc(3, {{"x", str("密码错误")}}));
  server.answer("login/register", FakePlatformServer::zbc(0, {{"d", str("用户名已存在")}}));
  openLogin();
  passwordLogin("alice1", "bad");
  vc().randomView()->doProtocalBtnClick();
  vc().randomView()->pwdF->setText("secret1");
  vc().randomView()->doLoginBtnClick();
  flow();
  // From here on no request reaches the server, so the login below fails without any reply.
  unplug();
  vc().pwdLoginWithName(str("alice1"), str("x"));
  flow();
  // The login status 3 is passed on as it is, the registration status 0 arrives as -8, and the
  // login with no server behind it arrives as 501.
  EXPECT_EQ(failures, (std::vector<std::pair<int64_t, std::string>>{
                          {3, "密码错误"}, {-8, "用户名已存在"}, {501, "服务器错误"}}));
  // Each failure said so in a toast; the newest takes the place of those still showing.
  EXPECT_TRUE(ui.findByText("服务器错误")) << "a toast on the card";
  EXPECT_FALSE(ui.findByText("密码错误"));
  EXPECT_EQ(TQLoginVC::openControllers().size(), 1u);
  EXPECT_TRUE(successes.empty());
}

// A login reply with "frz" 1 puts the real-name form before the notice. The test checks that the
// form cannot be closed, that it refuses an empty name and that the road goes on once the server
// accepts.
TEST_F(LoginWindowTest, RealNameFormComesFirstWhenAsked) {
  scriptRoad();
  server.answer("login/dologin",
                FakePlatformServer::zbc(
                    1, {{"b", str("alice1")}, {"rz", str("1")}, {"frz", 1}, {"nrz", str("0")}}));
  server.answer("login/idcheck",
                FakePlatformServer::zbc(1, {{"b", str("ok")}, {"nrz", str("1")}, {"frz", 0}}));
  openLogin();
  passwordLogin("alice1", "secret");
  flow(1);
  auto form = vc().rzView();
  ASSERT_TRUE(form->superview()) << ui.failureReport("real-name");
  EXPECT_TRUE(form->closeBtn->isHidden()) << "verification is required";
  EXPECT_EQ(form->rzBtnLeft->constant, 15);
  // Set after the form has appeared, so the address must be read when the link is tapped, not when
  // the form is built.
  ShareVale::sharedInstance()->iosWapBoxUrl = str("http://box.invalid/reward");
  ASSERT_TRUE(ui.tapText("领取实名礼包"));
  EXPECT_EQ(ui::Application::sharedApplication()->openedURLs(),
            std::vector<std::string>{"http://box.invalid/reward"})
      << "in the login road the reward page opens outside";
  // Both fields are still empty; the missing name is what gets reported.
  form->doCommit();
  EXPECT_TRUE(ui.findByText("请输入姓名"));
  ui.typeInto(form->nameF, "张三");
  // Three characters are enough to be sent: the form does not check the length of the code, and
  // the server's reply decides.
  ui.typeInto(form->codeF, "123");
  form->doCommit();
  flow();
  EXPECT_FALSE(form->superview());
  // The new status comes from "nrz" in the idcheck reply, which was "0" in the login reply. It is
  // written both to the shared session and to the window's loginData.
  EXPECT_TRUE(ShareVale::sharedInstance()->isRz().isEqual(str("1")));
  EXPECT_EQ(paths().back(), "Sdkmsg/getmsg") << "the road goes on to the notice";
  EXPECT_TRUE(vc().loginData->rzStatus.isEqual(str("1")));
}

// A notice with status 0 shows only if its id differs from the stored one: id 5 with 5 stored is
// skipped, id 6 with 5 stored is shown. Null content or a refused reply never gives a notice,
// whatever is stored.
TEST_F(LoginWindowTest, NoticeRules) {
  struct Case {
    const char* name;
    ns::Value reply;
    ns::Value storedId;
    bool shown;
  } cases[] = {
      {"status 0, same id",
       FakePlatformServer::codeMsgData(
           1, str(""), ns::Value(ns::Dictionary{{"content", str("t")}, {"status", 0}, {"id", 5}})),
       ns::Value(5), false},
      {"status 0, new id",
       FakePlatformServer::codeMsgData(
           1, str(""), ns::Value(ns::Dictionary{{"content", str("t")}, {"status", 0}, {"id", 6}})),
       ns::Value(5), true},
      {"null content",
       FakePlatformServer::codeMsgData(
           1, str(""),
           ns::Value(ns::Dictionary{{"content", ns::Value::null()}, {"status", 1}, {"id", 7}})),
       ns::Value(), false},
      {"refused", FakePlatformServer::codeMsgData(0, str("no")), ns::Value(), false},
  };
  scriptRoad();
  ShareVale::sharedInstance()->setIsNotAutoLogin(true);  // one login per window
  for (const auto& c : cases) {
    server.answer("Sdkmsg/getmsg", c.reply);
    // Set anew for each case, because a notice that shows overwrites the stored id.
    ShareVale::sharedInstance()->setNoticeId(c.storedId);
    openLogin();
    vc().pwdLoginWithName(str("alice1"), str("pw"));
    flow(1);
    EXPECT_EQ(bool(noticeOf(vc())), c.shown) << c.name;
    // Exactly one of the two must be up: either the notice holds the road, or the picker has
    // already come.
    EXPECT_EQ(bool(vc().subNameView()->superview()), !c.shown)
        << c.name << ": straight to the picker";
    vc().goBackToPreviousWindow();
    ui.advance(1);
  }
}

// A refused pick goes back to the panels, where the player logs in anew: the sign-in the first
// login held has ended, so the second one goes out and reaches a fresh list.
TEST_F(LoginWindowTest, RefusedSubAccountCheckGoesBackToThePanels) {
  scriptRoad();
  server.answer("Index/adddllog", FakePlatformServer::abc(0, str("小号已封禁")));
  // No notice in this test, so the picker comes up right after the one-second wait.
  server.answer("Sdkmsg/getmsg", FakePlatformServer::codeMsgData(0, str("")));
  openLogin();
  passwordLogin("alice1", "pw");
  flow(1);
  ASSERT_TRUE(ui.tapText("小二"));
  flow();
  EXPECT_EQ(ui.alertTitle(), "提示");
  EXPECT_EQ(ui.alertMessage(), "小号已封禁");
  // The picked nickname is stored although the check was refused, so a value here does not mean
  // that the pick succeeded.
  EXPECT_TRUE(ShareVale::sharedInstance()->xiaohao_nickName.isEqual(str("小二")));
  ASSERT_TRUE(ui.answerAlert("确定"));
  EXPECT_FALSE(vc().subNameView()->superview());
  // The list is emptied along with the picker's removal, so the rows counted at the end can only
  // come from the second login.
  EXPECT_TRUE(vc().subNameView()->dataSource.empty());
  EXPECT_TRUE(successes.empty() && failures.empty()) << "nothing reaches the game";

  ui.advance(1);  // the alert's dismissal
  passwordLogin("alice1", "pw");
  flow(1);
  // The log is never cleared in this test, so 2 means one request from each login.
  EXPECT_EQ(sentTo("login/dologin"), 2u) << "the second login went out";
  EXPECT_EQ(sentTo("loginxiao/xiaohao"), 2u);
  EXPECT_EQ(vc().subNameView()->tableView->numberOfRowsInSection(0), 2) << ui.describe();
}

// Tests both edges of the length rule: 0 and 9 characters are refused with a toast, 8 are sent.
// The server's refusal of the accepted name then has to show as well.
TEST_F(LoginWindowTest, SubAccountNamesHaveOneToEightUnits) {
  scriptRoad();
  server.answer("loginxiao/addxiaohao", FakePlatformServer::codeMsgData(0, str("重名")));
  openLogin();
  // Opens the picker without a login, which is all these checks need.
  vc().goToSuNameVC();
  flow();
  for (const char* name : {"", "123456789"}) {
    vc().subNameView()->addSub();
    auto alert = ui.alertController();
    ASSERT_TRUE(alert);
    alert->textFields().front()->setText(name);
    ui.answerAlert("确认");
    EXPECT_TRUE(ui.findByText("请输入有效字符")) << name;
    ui.advance(3);  // the alert's dismissal and the toast end
    EXPECT_FALSE(ui.findByText("请输入有效字符"));
  }
  // Drops the list request made on opening, so the next check sees only what the add sends.
  server.clearLog();
  vc().subNameView()->addSub();
  ui.alertController()->textFields().front()->setText("12345678");
  ui.answerAlert("确认");
  flow();
  // The exact comparison also shows that a refused add does not load the list again.
  ASSERT_EQ(paths(), std::vector<std::string>{"loginxiao/addxiaohao"});
  EXPECT_TRUE(server.received()[0].parameters["t"].isEqual(str("ios")));
  EXPECT_TRUE(ui.findByText("重名")) << "the refusal on the top window";
}

// The picker's failures each say something: the server's text, or "服务器错误" when it gives none
// or cannot be reached.
TEST_F(LoginWindowTest, SubAccountFailuresAlwaysSaySomething) {
  using testkit::Reply;
  scriptRoad();
  struct Case {
    const char* name;
    const char* path;
    std::optional<ns::Value> reply;  // none: HTTP 500
  };
  const Case cases[] = {
      {"list without entries or message", "loginxiao/xiaohao",
       FakePlatformServer::codeMsgData(0, ns::Value())},
      {"list, HTTP 500", "loginxiao/xiaohao", std::nullopt},
      {"add refused without message", "loginxiao/addxiaohao",
       FakePlatformServer::codeMsgData(0, ns::Value())},
      {"add, HTTP 500", "loginxiao/addxiaohao", std::nullopt},
  };
  openLogin();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A reply with a value goes through the normal envelope; without one the server answers with a
    // bare HTTP 500 error page.
    if (c.reply)
      server.answer(c.path, *c.reply);
    else
      server.answerRaw(c.path, Reply::text("error", "text/plain", 500));
    vc().goToSuNameVC();
    flow();
    // In the add cases the list itself loads normally and only the add fails. addSubNameWithName()
    // skips the name alert, which has its own test.
    if (std::string(c.path) == "loginxiao/addxiaohao") {
      vc().subNameView()->addSubNameWithName("新号");
      flow();
    }
    EXPECT_EQ(ui.toastText(), "服务器错误") << ui.describe();
    ui.advance(3);  // the toast goes
    // Puts the normal replies back; otherwise a broken list would still be there when the add
    // cases open the picker.
    scriptRoad();
  }
  // A refused check without a reason: the alert still says why the picker goes.
  server.answer("Index/adddllog", FakePlatformServer::abc(0, ns::Value()));
  vc().goToSuNameVC();
  flow();
  ASSERT_TRUE(ui.tapText("小二"));
  flow();
  EXPECT_EQ(ui.alertTitle(), "提示");
  EXPECT_EQ(ui.alertMessage(), "服务器错误");
  ASSERT_TRUE(ui.answerAlert("确定"));
}

// The sub-account list's first request fails (cut, timed out, HTTP 500, no server listening) and
// its second is answered: the picker says why in the list's place and offers to load it again; the
// player taps that, picks a sub-account, and the road ends as it would have.
struct ListFault {
  // Doubles as the test's name suffix, so it has to be unique and made of letters, digits or
  // underscores, as GoogleTest demands.
  const char* name;
  std::optional<testkit::Reply> reply;  // none: nothing listens at the address
  // The text the player sees, both in the toast and under the heading that takes the list's place.
  const char* reason;
  // Tells the test to shorten the client's time-out. The rows that don't name it keep false.
  bool timesOut = false;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the struct's
// raw bytes.
void PrintTo(const ListFault& f, std::ostream* os) { *os << f.name; }

// The server closes the connection before sending any headers, so the client gets neither a status
// nor a body.
ListFault cutFault() {
  testkit::Reply cut;
  cut.close = testkit::Reply::Close::BeforeHeaders;
  return {"Cut", cut, "服务器错误"};
}
ListFault lateFault() {
  // Far past the client's time-out, which the row shortens: the reply can never come first.
  testkit::Reply late = testkit::Reply::text("late");
  // 30 seconds against the 0.5 the test sets: the client gives up long before this is due.
  late.delay = std::chrono::seconds(30);
  return {"TimedOut", late, "网络超时，请稍后再试", true};
}
ListFault errorFault() {
  return {"Http500", testkit::Reply::text("error", "text/plain", 500), "服务器错误"};
}
// The empty reply makes the test unplug the server instead of scripting a faulty answer.
ListFault unpluggedFault() { return {"NoServer", std::nullopt, "网络连接失败，请检查网络"}; }

// Runs the same road once per ListFault and makes sure the shortened time-out cannot outlive the
// test.
class SubAccountListFault : public LoginWindowTest,
                            public ::testing::WithParamInterface<ListFault> {
 protected:
  // The manager is a singleton, and a failed ASSERT leaves the test body before its own reset, so
  // the default is restored here as well.
  ~SubAccountListFault() override {
    NetWorkManager::sharedInstance()->setTimeoutInterval(NetWorkManager::kDefaultTimeout);
  }
};

// The fault is switched on only after the login and the notice have come through, so it hits the
// first list request and nothing before it.
TEST_P(SubAccountListFault, ThePlayerLoadsTheListAgainAndPicks) {
  const ListFault& fault = GetParam();
  scriptRoad();
  if (fault.reply)
    server.answerSequence("loginxiao/xiaohao",
                          {*fault.reply, server.scrambledReply(subAccountList())});
  openLogin();
  passwordLogin("alice1", "secret");
  flow(1);
  // Set this late so that the login and notice requests still had the full time-out.
  if (fault.timesOut) NetWorkManager::sharedInstance()->setTimeoutInterval(0.5);
  if (!fault.reply) unplug();
  // Closing the notice is what sends the first list request, so the fault must be in place by now.
  ASSERT_TRUE(ui.tapText("我知道了"));
  flow();
  // Both resets come before the retry: the full time-out for the late row, the server's address
  // for the unplugged one.
  NetWorkManager::sharedInstance()->setTimeoutInterval(NetWorkManager::kDefaultTimeout);
  TQApi::setApiBase(server.apiBase());
  // Without a listener the first request never gets to the server's log. The totals after the
  // retry are therefore 2 for the faulty replies and 1 for the unplugged server.
  const std::size_t reached = fault.reply ? 1 : 0;
  EXPECT_EQ(sentTo("loginxiao/xiaohao"), reached);
  EXPECT_EQ(ui.toastText(), fault.reason);
  EXPECT_TRUE(ui.findByText(std::string("小号列表加载失败\n") + fault.reason)) << ui.describe();
  EXPECT_FALSE(ui.findByText("小一"));

  // At once, as a player would: the toast does not cover the button.
  ASSERT_TRUE(ui.tap(buttonIn(vc().subNameView(), "重新加载"))) << ui.failureReport("retry");
  flow();
  EXPECT_EQ(sentTo("loginxiao/xiaohao"), reached + 1);
  EXPECT_FALSE(ui.findByText("重新加载"));
  ASSERT_TRUE(ui.tapText("小一")) << ui.failureReport("pick");
  flow(0.3);
  EXPECT_EQ(successes, std::vector<std::string>{"1700000000|alice1_x1|sub-sign|2"});
  EXPECT_TRUE(failures.empty());
  flow(0.3);
  EXPECT_TRUE(TQLoginVC::openControllers().empty()) << "the window has closed";
}

// The last argument names each run after its fault, giving for example
// Faults/SubAccountListFault.ThePlayerLoadsTheListAgainAndPicks/Cut.
INSTANTIATE_TEST_SUITE_P(Faults, SubAccountListFault,
                         ::testing::Values(cutFault(), lateFault(), errorFault(), unpluggedFault()),
                         [](const ::testing::TestParamInfo<ListFault>& info) {
                           return info.param.name;
                         });

// A list the server refuses (no list, its message) also offers the retry; an account without
// sub-accounts (an empty list) shows the empty list, with adding one as the way on.
TEST_F(LoginWindowTest, RefusedAndEmptySubAccountLists) {
  scriptRoad();
  // With the notice refused the road goes straight to the picker.
  server.answer("Sdkmsg/getmsg", FakePlatformServer::codeMsgData(0, str("")));
  server.answer("loginxiao/xiaohao",
                FakePlatformServer::codeMsgData(0, str("账号异常，请稍后再试")));
  openLogin();
  vc().pwdLoginWithName(str("alice1"), str("pw"));
  flow(1);
  auto picker = vc().subNameView();
  EXPECT_EQ(ui.toastText(), "账号异常，请稍后再试");
  EXPECT_TRUE(ui.findByText("小号列表加载失败\n账号异常，请稍后再试")) << ui.describe();
  // canTap rather than a mere search: the button has to be reachable even while the toast shows.
  EXPECT_TRUE(ui.canTap(buttonIn(picker, "重新加载")));

  server.answer("loginxiao/xiaohao",
                FakePlatformServer::codeMsgData(1, str(""), ns::Value(ns::Array{})));
  ui.advance(3);  // the toast goes
  ASSERT_TRUE(ui.tap(buttonIn(picker, "重新加载")));
  flow();
  // An empty array with status 1 is a valid list, unlike the refusal above, which had none.
  EXPECT_EQ(picker->tableView->numberOfRowsInSection(0), 0);
  EXPECT_FALSE(ui.findByText("重新加载")) << "nothing failed";
  EXPECT_EQ(ui.toastText(), "") << "no failure is made up for an empty message";
  EXPECT_TRUE(ui.findByText("暂无小号，请点击“添加小号”"));
  EXPECT_TRUE(ui.canTap(buttonIn(picker, "添加小号")));

  // The first sub-account added fills the list.
  ns::Array one{ns::Value(
      ns::Dictionary{{"id", 13}, {"nickname", str("新号")}, {"username", str("alice1_x3")}})};
  // The reply to an add carries a list of its own, and the picker shows that one without another
  // load.
  server.answer("loginxiao/addxiaohao",
                FakePlatformServer::codeMsgData(1, str(""), ns::Value(std::move(one))));
  picker->addSubNameWithName("新号");
  flow(1);  // and the progress box fades
  EXPECT_EQ(picker->tableView->numberOfRowsInSection(0), 1);
  EXPECT_TRUE(ui.canTap(ui.findByText("新号"))) << ui.describe();
  EXPECT_FALSE(ui.findByText("暂无小号，请点击“添加小号”"));
}

// Only the answer to the newest sub-account list request of the account shown counts, and each
// load starts from an empty list. The first request's answer is held by the server while the
// player goes on; the test waits on what the screen shows, never on every request.
class SubAccountListAnswers : public LoginWindowTest {
 protected:
  // Members and the base are ready before this body runs, so the server can be scripted here.
  // Tests override single answers afterwards.
  SubAccountListAnswers() {
    scriptRoad();
    server.answer("Sdkmsg/getmsg", FakePlatformServer::codeMsgData(0, str("")));  // no notice
  }
  // Runs the main loop until the condition holds, for at most 20 seconds, then lets the screen
  // settle. A time-out is recorded as a failure, but the test goes on, so the checks after it
  // still report what they find.
  void until(const std::function<bool()>& done) {
    EXPECT_TRUE(ns::RunLoop::main()->runUntil(done, std::chrono::seconds(20)));
    ui.settle();
  }
  // The road signs in again with another account while the picker shows (the panel's login
  // step): the picker loads that account's list.
  void signInAs(const char* account, const ns::Value& list) {
    server.answer("login/dologin", FakePlatformServer::zbc(1, {{"b", str(account)},
                                                               {"c", str("pw-echo")},
                                                               {"d", str("main-sign")},
                                                               {"sid", str("sid-2")},
                                                               {"rz", str("0")},
                                                               {"isck", str("0")}}));
    server.answer("loginxiao/xiaohao", list);
    // Counted before the login, so the last wait is for exactly one more list request, however
    // many came before.
    const std::size_t asked = sentTo("loginxiao/xiaohao");
    vc().pwdLoginWithName(str(account), str("pw"));
    // The stored name changes once the login reply is in. Only then is the clock moved, or the
    // one-second wait would not have started yet.
    until([&] { return ShareVale::sharedInstance()->userName().isEqual(str(account)); });
    ui.advance(1);  // the post-login steps wait a second
    until([&] { return sentTo("loginxiao/xiaohao") == asked + 1; });
  }
  // Reads the picker's data, not the cells on screen; a missing nickname appears as an empty
  // string.
  std::vector<std::string> rows() {
    std::vector<std::string> names;
    for (const auto& m : vc().subNameView()->dataSource)
      names.push_back(TQValueText::textOrEmpty(m->nickname));
    return names;
  }
  // Builds a successful list reply. The ids count up from 21 and each name serves as nickname and
  // username alike, so a row can be recognised by its name alone.
  static ns::Value listOf(std::vector<const char*> names) {
    ns::Array subs;
    int id = 20;
    for (const char* name : names)
      subs.push_back(ns::Value(ns::Dictionary{
          {"id", ++id}, {"nickname", str(name)}, {"username", str(name)}, {"sign", str("s")}}));
    return FakePlatformServer::codeMsgData(1, str(""), ns::Value(std::move(subs)));
  }

  // Being a member of this class, it is destroyed before the base fixture that holds the server it
  // was given.
  coretest::HeldReplies held{server};
};

// The first request fails late (a reply that does not read, a cut connection), after the list
// came through 添加小号: the list stays, with no failure shown.
class LateFailureAfterTheAdd : public SubAccountListAnswers,
                               public ::testing::WithParamInterface<bool> {};

// The parameter picks the kind of failure: true cuts the connection, false lets the HTTP 500
// through.
TEST_P(LateFailureAfterTheAdd, LeavesTheAddsList) {
  testkit::Reply failure = testkit::Reply::text("error", "text/plain", 500);
  if (GetParam()) failure.close = testkit::Reply::Close::BeforeHeaders;
  server.answerRaw("loginxiao/xiaohao", failure);
  server.answer("loginxiao/addxiaohao", listOf({"新号"}));
  // Must come before the window opens, so that the very first list request is the one held.
  held.holdNext("loginxiao/xiaohao");
  openLogin();
  passwordLogin("alice1", "pw");
  // Only moves the clock; until() then waits for the request to arrive, since its answer is not
  // coming yet.
  ui.advance(1);
  until([&] { return sentTo("loginxiao/xiaohao") == 1; });
  ASSERT_TRUE(ui.tapText("添加小号")) << ui.failureReport("add");
  ASSERT_TRUE(ui.typeInto(ui.alertController()->textFields().front(), "新号"));
  ASSERT_TRUE(ui.answerAlert("确认"));
  // The add's list has to be on screen before the held failure is released, or it would not be
  // late.
  until([&] { return rows().size() == 1; });
  held.letGo();
  flow(1);  // and the progress box fades
  EXPECT_EQ(rows(), std::vector<std::string>{"新号"});
  EXPECT_TRUE(ui.canTap(ui.findByText("新号"))) << ui.describe();
  // Neither the retry button nor a toast may appear: the late failure has to leave no trace.
  EXPECT_FALSE(ui.canTap(buttonIn(vc().subNameView(), "重新加载")));
  EXPECT_EQ(ui.toastText(), "");
}

// Bool() supplies false and true, so the runs are named Http500 and Cut.
INSTANTIATE_TEST_SUITE_P(Failures, LateFailureAfterTheAdd, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Cut" : "Http500";
                         });

// The first account's list (a load's, or an add's) comes after the second account's: the picker
// keeps the second's.
class LateListOfAnEarlierAccount : public SubAccountListAnswers,
                                   public ::testing::WithParamInterface<const char*> {};

// The parameter is the path whose answer is held. The second account's list has a single name,
// while the late ones have two (load) or three (add), so a wrong list shows up at once.
TEST_P(LateListOfAnEarlierAccount, IsDropped) {
  const std::string late = GetParam();
  server.answer("loginxiao/addxiaohao", listOf({"小一", "小二", "新号"}));
  held.holdNext(late);
  openLogin();
  passwordLogin("alice1", "pw");
  if (late == "loginxiao/addxiaohao") {
    // In this variant the first list loads normally and only the add that follows is held; in the
    // other the load itself is held.
    flow(1);
    ASSERT_TRUE(ui.tapText("添加小号")) << ui.failureReport("add");
    ASSERT_TRUE(ui.typeInto(ui.alertController()->textFields().front(), "新号"));
    ASSERT_TRUE(ui.answerAlert("确认"));
  } else {
    ui.advance(1);
  }
  // The first account's request must have reached the server before the account changes, otherwise
  // there would be no earlier answer to drop.
  until([&] { return sentTo(late) == 1; });
  signInAs("bob", listOf({"小三"}));
  // The second account's row must be in place before letGo(), so the first account's answer truly
  // comes last.
  until([&] { return rows().size() == 1; });
  held.letGo();
  flow(1);
  EXPECT_EQ(vc().subNameView()->nameL->text(), "bob");
  EXPECT_EQ(rows(), std::vector<std::string>{"小三"});
  EXPECT_TRUE(ui.canTap(ui.findByText("小三"))) << ui.describe();
}

INSTANTIATE_TEST_SUITE_P(Requests, LateListOfAnEarlierAccount,
                         ::testing::Values("loginxiao/xiaohao", "loginxiao/addxiaohao"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param) == "loginxiao/xiaohao" ? "Load" : "Add";
                         });

// An account without sub-accounts after one with two: the empty list, not the earlier rows.
TEST_F(SubAccountListAnswers, AnEmptyListAfterAFullOneShowsNoRows) {
  openLogin();
  passwordLogin("alice1", "pw");
  flow(1);
  // Makes sure there are rows to get rid of; without them the check for an empty list would prove
  // nothing.
  ASSERT_EQ(rows().size(), 2u);
  signInAs("bob", FakePlatformServer::codeMsgData(1, str(""), ns::Value(ns::Array{})));
  flow();
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(vc().subNameView()->tableView->numberOfRowsInSection(0), 0);
  EXPECT_TRUE(ui.findByText("暂无小号，请点击“添加小号”")) << ui.describe();
  EXPECT_FALSE(ui.findByText("小一"));
}

// With an update address set, opening the login fails at once: the game hears -10, no controller
// is created and the update popup shows.
TEST_F(LoginWindowTest, UpdateGateRefusesLoginWithMinusTen) {
  TQSdkInitUtil::sharedInstance()->setUpdateUrl(str("https://update.example/sdk"));
  openLogin();
  EXPECT_EQ(failures, (std::vector<std::pair<int64_t, std::string>>{{-10, "SDK需要更新"}}));
  EXPECT_TRUE(TQLoginVC::openControllers().empty());
  EXPECT_TRUE(ui.find<TQUpdateView>()) << "the popup once more";
  // The address sits in a singleton, so it is set back to nil; otherwise it would still block
  // logins in later tests.
  TQSdkInitUtil::sharedInstance()->setUpdateUrl(ns::Value());
}

// The cases build on each other: each leaves its texts and ticks in the panels for the next, so
// their order matters. An input with several faults shows which check comes first, as with phone
// number "1" and no tick, where the agreement is reported.
TEST_F(LoginWindowTest, PanelsCheckTheirInputInOrder) {
  openLogin();
  auto pwd = vc().pwdView();
  auto phone = vc().phoneView();
  auto random = vc().randomView();
  struct Case {
    std::function<void()> act;
    const char* toast;
  } cases[] = {
      {[&] {
         pwd->nameF->setText("12345");
         pwd->loginBtnClick();
       },
       "用户名不少于6位"},
      {[&] {
         pwd->nameF->setText("123456");
         pwd->pwdF->setText("");
         pwd->loginBtnClick();
       },
       "请输入密码"},
      {[&] {
         phone->phoneF->setText("1");
         phone->loginBtnClick();
       },
       "请确认用户协议"},
      {[&] {
         phone->doProtocalBtnClick();
         phone->phoneF->setText("123456789012");
         phone->loginBtnClick();
       },
       "请检查手机号"},
      {[&] {
         // Eleven letters get past the number check while twelve digits did not: the check looks
         // at the length, not at the characters. The empty code is then the next complaint.
         phone->phoneF->setText("abcdefghijk");
         phone->codeF->setText("");
         phone->loginBtnClick();
       },
       "输入验证码"},
      {[&] {
         random->doProtocalBtnClick();
         random->nameF->setText("123456");
         random->pwdF->setText("12345");
         random->doLoginBtnClick();
       },
       "密码不能少于6位"},
  };
  for (const auto& c : cases) {
    c.act();
    EXPECT_TRUE(ui.findByText(c.toast)) << c.toast;
    ui.advance(3);  // the toast fades away
  }
  std::vector<std::string> heard;
  // Replaces the panel's login block, so the click below records its values and sends no request.
  pwd->loginBlock = [&](const std::string& n, const std::string& p) {
    heard.push_back(n + "/" + p);
  };
  pwd->pwdF->setText("1");
  pwd->loginBtnClick();
  // The name is left over from the second case. The six-character minimum for passwords belongs to
  // the registration panel, not to this one.
  EXPECT_EQ(heard, std::vector<std::string>{"123456/1"})
      << "a one-character password is enough here";
  // Input the panels turn down is the player's business alone; the game hears of no failure.
  EXPECT_TRUE(failures.empty());
}

// Checks both directions: scrolling selects the tab and moves the indicator, and tapping a tab
// scrolls the pager.
TEST_F(LoginWindowTest, TabsAndPagerFollowEachOther) {
  openLogin();
  auto& login = vc();
  auto third = std::dynamic_pointer_cast<ui::Button>(login.btnsView->viewWithTag(12));
  login.scrollView->setContentOffset({600, 0});
  // Setting the offset in code is not a finger's swipe, so the end of the scroll is reported by
  // hand.
  login.scrollViewDidEndDecelerating(*login.scrollView);
  EXPECT_TRUE(third->isSelected());
  EXPECT_FALSE(login.oneBtn->isSelected());
  EXPECT_EQ(login.indicator->center().x, third->center().x);
  ASSERT_TRUE(ui.tapText("手机登录"));
  EXPECT_EQ(login.scrollView->contentOffset().x, 0);
  ASSERT_TRUE(ui.tapText("手机登录"));  // already selected: nothing changes
  EXPECT_TRUE(login.oneBtn->isSelected());

  // The pager stops at its first and last page instead of bouncing past them.
  login.scrollView->dragTo({-80, 0});
  EXPECT_EQ(login.scrollView->contentOffset().x, 0);
  login.scrollView->dragTo({700, 0});
  // 600 is the start of the last page, the same offset that selected the third tab above; a drag
  // to 700 is held there.
  EXPECT_EQ(login.scrollView->contentOffset().x, 600);
  login.scrollView->endDrag();
}

// Lets the LoginPlayer helper do what the other tests do by hand: type the account, close the
// notice and pick a sub-account by its nickname.
TEST_F(LoginWindowTest, AScriptedPlayerLogsInThroughTheWindow) {
  scriptRoad();
  ShareVale::sharedInstance()->setUserName(str("someone_else"));  // a pre-filled name is replaced
  std::vector<std::string> said;
  auto player = std::make_shared<testkit::LoginPlayer>("alice1", "secret", "小二",
                                                       [&](const std::string& line) { said.push_back(line); });
  openLogin();
  player->start();
  // At most 40 steps of 0.25 seconds, so 10 seconds in all, and it stops as soon as the game hears
  // a success.
  for (int i = 0; i < 40 && successes.empty(); ++i) flow(0.25);
  EXPECT_TRUE(player->pickedSubAccount()) << ui.failureReport("player");
  auto login = server.received();
  bool typed = false;
  // Each login request overwrites the result, so the last one sent decides.
  for (const auto& r : login)
    if (r.path == "login/dologin")
      typed = r.parameters["z"].isEqual(str("alice1")) && r.parameters["b"].isEqual(str("secret"));
  EXPECT_TRUE(typed);
  // The second sub-account's own values, which shows that the player picked by nickname and did
  // not just take the first row.
  EXPECT_EQ(successes, std::vector<std::string>{"1|alice1_x2|s2|2"});
  EXPECT_EQ(said.size(), 3u) << "typed, closed the notice, picked";
  // The player's callback writes to the local said, so it is stopped while that still exists.
  player->stop();
}

// The login reply carries a dictionary as name, an array as password, a number as sid and a null
// rz. The first two must not be stored, the number is kept, and the null is read as no real-name
// step.
TEST_F(LoginWindowTest, SessionValuesOfTheWrongTypeAreNotKept) {
  scriptRoad();
  server.answer("login/dologin", FakePlatformServer::zbc(1, {{"b", ns::Value(ns::Dictionary{{"k", 1}})},
                                                            {"c", ns::Value(ns::Array{})},
                                                            {"sid", 77},
                                                            {"rz", ns::Value::null()}}));
  openLogin();
  vc().pwdLoginWithName(str("alice1"), str("pw"));
  flow();
  auto share = ShareVale::sharedInstance();
  // Nil, not "alice1": the typed name does not step in for the unusable one in the reply.
  EXPECT_TRUE(share->userName().isNil());
  EXPECT_TRUE(share->passWord().isNil());
  EXPECT_TRUE(share->sid().isEqual(ns::Value(77))) << "a number stays a number";
  flow(1);
  EXPECT_FALSE(vc().rzView()->superview()) << "a null rz asks for no real-name step";
}

}  // namespace
