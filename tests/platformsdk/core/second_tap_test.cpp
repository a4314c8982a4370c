// A second tap while the server is slow sends nothing, on the login road's controls (the panels'
// logins and registration, the phone code, the real-name form, the sub-account list's retry) and
// on the sub-account screen's rename. Each row taps its control twice before the reply may come,
// three times over (a cut connection, a refusal, an acceptance): each try sends exactly one
// request and the first tap of the next try sends again. After the acceptance a tap before the
// road's next step shows sends nothing either, and that next step runs once. The automatic login
// at open holds the window as a tap does.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "held_replies.h"
#include "login_window_fixture.h"
#include "platform/uikit/Nib.h"
#include "platformsdk/core/TQSuSubNameVC.h"

namespace {

using coretest::str;
using testkit::FakePlatformServer;

// The control under test, as its screen shows it.
struct Control {
  // One tap; false when the touch did not reach the control.
  std::function<bool()> tap;
  // The request the acceptance leads to next, which must go out once.
  std::string next;
  // Whether the next step comes a while after the acceptance, a tap in between sending nothing.
  bool later = true;
};

template <class Fixture>
struct Row {
  const char* name;
  const char* path;
  ns::Value (*refusal)();
  ns::Value (*acceptance)();
  std::function<Control(Fixture&)> open;
};

template <class Fixture>
void PrintTo(const Row<Fixture>& row, std::ostream* os) {
  *os << row.name;
}

ns::Value loginRefused() { return FakePlatformServer::zbc(0, {{"x", str("不对")}}); }
ns::Value loginAccepted() {
  return FakePlatformServer::zbc(1, {{"b", str("alice1")},
                                     {"c", str("pw-echo")},
                                     {"d", str("main-sign")},
                                     {"sid", str("sid-1")},
                                     {"rz", str("0")},
                                     {"isck", str("0")},
                                     {"nrz", str("2")}});
}
ns::Value registrationRefused() { return FakePlatformServer::zbc(0, {{"d", str("用户名已存在")}}); }
ns::Value registrationAccepted() { return FakePlatformServer::zbc(1, {{"b", str("tq778899")}}); }
ns::Value abcRefused() { return FakePlatformServer::abc(0, str("稍后再试")); }
ns::Value abcAccepted() { return FakePlatformServer::abc(1, str("成功")); }
ns::Value realNameRefused() { return FakePlatformServer::zbc(0, {{"b", str("身份证号有误")}}); }
ns::Value realNameAccepted() {
  return FakePlatformServer::zbc(1, {{"b", str("ok")}, {"nrz", str("1")}, {"frz", 0}});
}
ns::Value listRefused() { return FakePlatformServer::codeMsgData(0, str("稍后再试")); }

// Three tries of two quick taps each, with the server holding its reply until both are in; then
// a tap before the acceptance's next step shows, and that step.
template <class Fixture>
void tapTwiceEachTry(Fixture& t, const Row<Fixture>& row) {
  Control control = row.open(t);
  const std::size_t before = t.sentTo(row.path);
  const std::size_t nextBefore = control.next.empty() ? 0 : t.sentTo(control.next);
  testkit::Reply cut;
  cut.close = testkit::Reply::Close::BeforeHeaders;
  struct Try {
    const char* name;
    std::function<void()> script;
  } tries[] = {
      {"cut", [&] { t.server.answerRaw(row.path, cut); }},
      {"refused", [&] { t.server.answer(row.path, row.refusal()); }},
      {"accepted", [&] { t.server.answer(row.path, row.acceptance()); }},
  };
  std::size_t n = 0;
  for (const Try& attempt : tries) {
    SCOPED_TRACE(attempt.name);
    attempt.script();
    t.held.hold(row.path);
    EXPECT_TRUE(control.tap()) << "the control is back after the last try\n" << t.ui.describe();
    control.tap();
    t.held.letGo();
    t.flow();
    EXPECT_EQ(t.sentTo(row.path), before + ++n) << "one request per try";
    if (std::string(attempt.name) != "accepted") t.ui.advance(3);  // the toast goes
  }
  if (control.later) {
    // The progress box has gone; what follows the acceptance is still to come.
    t.ui.advance(0.5);
    control.tap();
    t.flow();
    EXPECT_EQ(t.sentTo(row.path), before + n) << "a tap before the next step sends nothing";
  }
  for (int i = 0; i < 3; ++i) t.flow(1);
  if (!control.next.empty()) {
    EXPECT_EQ(t.sentTo(control.next) - nextBefore, 1u) << control.next << " once";
  }
  t.ui.advance(30);  // a code button's countdown runs out
}

// ---- The login road

class LoginRoadSecondTap : public logintest::LoginWindowTest,
                           public ::testing::WithParamInterface<Row<LoginRoadSecondTap>> {
 public:
  using LoginWindowTest::buttonIn;
  using LoginWindowTest::flow;
  using LoginWindowTest::sentTo;
  using LoginWindowTest::server;
  using LoginWindowTest::subAccountList;
  using LoginWindowTest::ui;
  using LoginWindowTest::vc;

  LoginRoadSecondTap() {
    scriptRoad();
    ShareVale::sharedInstance()->setIsNotAutoLogin(true);
    openLogin();
  }
  std::function<bool()> tapping(const std::shared_ptr<ui::View>& control) {
    return [this, control] { return ui.tap(control); };
  }

  coretest::HeldReplies held{server};
};

const Row<LoginRoadSecondTap> kLoginRows[] = {
    {"PasswordLogin", "login/dologin", loginRefused, loginAccepted,
     [](LoginRoadSecondTap& t) {
       EXPECT_TRUE(t.ui.tapText("账号登录"));
       auto panel = t.vc().pwdView();
       panel->nameF->setText("alice1");
       panel->pwdF->setText("secret");
       return Control{t.tapping(t.buttonIn(panel, "登录")), "Sdkmsg/getmsg"};
     }},
    {"PhoneLogin", "Login/telregister", loginRefused, loginAccepted,
     [](LoginRoadSecondTap& t) {
       auto panel = t.vc().phoneView();
       panel->doProtocalBtnClick();
       panel->phoneF->setText("13812345678");
       panel->codeF->setText("1234");
       return Control{t.tapping(t.buttonIn(panel, "登录")), "Sdkmsg/getmsg"};
     }},
    {"Registration", "login/register", registrationRefused, registrationAccepted,
     [](LoginRoadSecondTap& t) {
       EXPECT_TRUE(t.ui.tapText("一键注册"));
       auto panel = t.vc().randomView();
       panel->doProtocalBtnClick();
       panel->pwdF->setText("secret1");
       return Control{t.tapping(t.buttonIn(panel, "注册并登录")), "login/dologin"};
     }},
    {"PhoneLoginCode", "Sdkhome/yzm", abcRefused, abcAccepted,
     [](LoginRoadSecondTap& t) {
       auto panel = t.vc().phoneView();
       panel->phoneF->setText("13812345678");
       return Control{t.tapping(panel->codeBtn), ""};
     }},
    {"RealNameForm", "login/idcheck", realNameRefused, realNameAccepted,
     [](LoginRoadSecondTap& t) {
       t.server.answer(
           "login/dologin",
           FakePlatformServer::zbc(
               1, {{"b", str("alice1")}, {"rz", str("1")}, {"frz", 1}, {"nrz", str("0")}}));
       t.vc().pwdLoginWithName(str("alice1"), str("secret"));
       t.flow(1);
       auto form = t.vc().rzView();
       EXPECT_TRUE(form->window()) << t.ui.describe();
       form->nameF->setText("张三");
       form->codeF->setText("110101199003070011");
       return Control{t.tapping(form->commitBtn), "Sdkmsg/getmsg"};
     }},
    {"SubAccountListRetry", "loginxiao/xiaohao", listRefused, LoginRoadSecondTap::subAccountList,
     [](LoginRoadSecondTap& t) {
       testkit::Reply cut;
       cut.close = testkit::Reply::Close::BeforeHeaders;
       t.server.answerRaw("loginxiao/xiaohao", cut);
       t.server.answer("Sdkmsg/getmsg", FakePlatformServer::codeMsgData(0, str("")));  // no notice
       t.vc().pwdLoginWithName(str("alice1"), str("secret"));
       t.flow(1);
       t.ui.advance(3);  // the toast goes
       // Once the list shows there is nothing to retry.
       return Control{t.tapping(t.buttonIn(t.vc().subNameView(), "重新加载")), "", false};
     }},
};

TEST_P(LoginRoadSecondTap, ASecondTapWhileTheServerIsSlowSendsNothing) {
  tapTwiceEachTry<LoginRoadSecondTap>(*this, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Controls, LoginRoadSecondTap, ::testing::ValuesIn(kLoginRows),
                         [](const ::testing::TestParamInfo<Row<LoginRoadSecondTap>>& info) {
                           return info.param.name;
                         });

// The automatic login at open holds the window's sign-in as a panel's tap does. While its request
// is out the progress box over the card takes every tap; from its answer until the road's next
// step (a second later) a tap on 登录 sends nothing, and that next step runs once.
class AutoLoginSecondTap : public logintest::LoginWindowTest {};

TEST_F(AutoLoginSecondTap, ATapBeforeTheAutomaticLoginGoesOnSendsNothing) {
  scriptRoad();
  auto share = ShareVale::sharedInstance();
  share->setLoginStyle(1);
  share->setUserName(str("alice1"));
  share->setPassWord(str("kept"));
  openLogin();
  ASSERT_EQ(sentTo("login/dologin"), 1u) << "the automatic login";
  ui.advance(0.5);  // its progress box has gone; the next step is still to come
  ASSERT_TRUE(ui.tapText("账号登录")) << ui.describe();
  auto panel = vc().pwdView();
  panel->nameF->setText("alice1");
  panel->pwdF->setText("secret");
  EXPECT_TRUE(ui.tap(buttonIn(panel, "登录"))) << ui.describe();
  flow();
  EXPECT_EQ(sentTo("login/dologin"), 1u) << "the tap sent nothing";
  for (int i = 0; i < 3; ++i) flow(1);
  EXPECT_EQ(sentTo("Sdkmsg/getmsg"), 1u) << "the road goes on once";
}

// ---- The sub-account screen

class SubAccountSecondTap : public coretest::PlatformServerTest,
                            public ::testing::WithParamInterface<Row<SubAccountSecondTap>> {
 public:
  SubAccountSecondTap() {
    TQSuSubNameVC::registerScene();
    server.answer(
        "Sdkhome/myxiaohao",
        FakePlatformServer::abc(1, str(""),
                                ns::Value(ns::Array{ns::Value(ns::Dictionary{
                                    {"nickname", str("小一")}, {"username", str("u1")}})})));
    screen = std::dynamic_pointer_cast<TQSuSubNameVC>(
        ui::Storyboard::storyboardWithName("TQSuTabBarVC")
            ->instantiateViewControllerWithIdentifier("TQSuSubNameVC"));
    window = ui.showWindow();
    window->setRootViewController(screen);
    flow();
  }
  void flow(double seconds = 0) {
    ui.settle();
    settle();
    ui.settle();
    if (seconds > 0) ui.advance(seconds);
  }
  std::size_t sentTo(const std::string& path) const {
    std::size_t n = 0;
    for (const auto& r : server.received()) n += r.path == path;
    return n;
  }
  // A tap that opens the name alert, a name, and "确认".
  std::function<bool()> naming(std::function<ui::View::Ptr()> opener) {
    return [this, opener] {
      if (!ui.tap(opener())) return false;
      ui.advance(0.5);
      auto alert = ui.alertController();
      if (!alert || alert->textFields().empty()) return false;
      alert->textFields().front()->setText("新名字");
      return ui.answerAlert("确认");
    };
  }

  using PlatformServerTest::server;
  testkit::UiDriver ui;
  std::shared_ptr<TQSuSubNameVC> screen;
  std::shared_ptr<ui::Window> window;
  coretest::HeldReplies held{server};
};

const Row<SubAccountSecondTap> kSubAccountRows[] = {
    {"Rename", "Sdkhome/editxiaohao", abcRefused, abcAccepted,
     [](SubAccountSecondTap& t) {
       auto table = t.screen->tableView;
       // The reload follows at once; another rename after it is the player's own.
       return Control{t.naming([table] {
                        return table->cellForRowAtIndexPath({0, 0});
                      }),
                      "Sdkhome/myxiaohao", false};
     }},
};

TEST_P(SubAccountSecondTap, ASecondTapWhileTheServerIsSlowSendsNothing) {
  tapTwiceEachTry<SubAccountSecondTap>(*this, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Controls, SubAccountSecondTap, ::testing::ValuesIn(kSubAccountRows),
                         [](const ::testing::TestParamInfo<Row<SubAccountSecondTap>>& info) {
                           return info.param.name;
                         });

}  // namespace
