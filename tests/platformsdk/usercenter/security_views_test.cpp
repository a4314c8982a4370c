/*
 * Checks the account-security forms end to end: a reply is queued on a fake server, a form is
 * filled and committed, and the test then looks at the request sent, the text on screen and which
 * views are still attached. The fixture owns one window with a cover view on it, and most tests
 * place their form on that cover. Whether the cover survives separates forms that remove only
 * themselves from those that take their backdrop along. Replies must be queued before the action
 * that triggers the request.
 */
#include <gtest/gtest.h>

#include "../core/platform_server_fixture.h"
#include "platform/uikit/Window.h"
#include "platformsdk/core/TQPwdLoginView.h"
#include "platformsdk/uikit/UIView+Extension.h"
#include "platformsdk/usercenter/TQSuBangView.h"
#include "platformsdk/usercenter/TQSuForgetView.h"
#include "platformsdk/usercenter/TQSuJieView.h"
#include "platformsdk/usercenter/TQSuRzView.h"
#include "platformsdk/usercenter/TQUserCenterNibs.h"
#include "testing/UiDriver.h"

namespace {

using coretest::str;
using testkit::FakePlatformServer;

class SecurityViewsTest : public coretest::PlatformServerTest {
 protected:
  SecurityViewsTest() {
    TQUserCenterNibs::registerAll();
    window = ui.showWindow();
    cover = std::make_shared<ui::View>(window->bounds());
    window->addSubview(cover);
  }
  template <typename T>
  std::shared_ptr<T> onCover(const char* nib) {
    auto form = Extension::ViewFromXib<T>(nib);
    cover->addSubview(form);
    return form;
  }
  // The inherited settle() runs between two UI passes, so UI work that a reply sets off is also
  // handled before the test asserts. With the default of 0 the clock is not advanced, which lets a
  // test look at the state before a delayed close.
  void flow(double seconds = 0) {
    ui.settle();
    settle();
    ui.settle();
    if (seconds > 0) ui.advance(seconds);
  }

  testkit::UiDriver ui;
  std::shared_ptr<ui::Window> window;
  std::shared_ptr<ui::View> cover;
};

TEST_F(SecurityViewsTest, ForgottenPasswordChecksSendsAndClosesHalfASecondAfterSuccess) {
  auto form = onCover<TQSuForgetView>("TQSuForgetView");
  // Each row breaks one rule and keeps the others: a phone of ten digits instead of eleven, a
  // password of five characters where six are needed, then an empty code.
  struct Case {
    const char* phone;
    const char* password;
    const char* code;
    const char* toast;
  } cases[] = {{"1380000000", "secret", "1", "请输入正确的手机号"},
               {"13800000000", "12345", "1", "密码不少于6位"},
               {"13800000000", "123456", "", "请输入验证码"}};
  for (const auto& c : cases) {
    form->numF->setText(c.phone);
    form->pwdF->setText(c.password);
    form->codeF->setText(c.code);
    form->doCommit();
    EXPECT_TRUE(ui.findByText(c.toast)) << c.toast;
    ui.advance(3);
  }
  EXPECT_EQ(server.requestCount(), 0u);

  server.answer("Sdkhome/forgetpassword", FakePlatformServer::abc(1, str("修改成功")));
  // Phone and password still hold the valid values of the last row, so filling in the code is
  // enough to pass the checks.
  form->codeF->setText("9999");
  form->doCommit();
  flow();
  auto sent = server.received().back().parameters;
  EXPECT_EQ(coretest::keysOf(sent), (std::vector<std::string>{"phone", "yzm", "password"}));
  EXPECT_TRUE(ui.findByText("修改成功"));
  EXPECT_TRUE(form->superview()) << "closes half a second later";
  ui.advance(0.5);
  EXPECT_FALSE(form->superview());
  EXPECT_TRUE(cover->superview()) << "not on a cover of its own";
  EXPECT_EQ(form->numF->text(), "");
}

TEST_F(SecurityViewsTest, CodeButtonAsksForAnyNumberAndCountsDown) {
  auto form = onCover<TQSuForgetView>("TQSuForgetView");
  server.answer("Sdkhome/yzm", FakePlatformServer::abc(0, str("太频繁")));
  // The number field is still empty, yet the request goes out with an empty "sj": asking for a
  // code does not check the phone first.
  ui.tap(form->codeBtn);
  flow();
  auto sent = server.received().back().parameters;
  EXPECT_TRUE(sent["sj"].isEqual(str("")) && sent["type"].isEqual(str("5")));
  EXPECT_TRUE(ui.findByText("太频繁"));
  EXPECT_EQ(form->codeBtn->currentTitle(), "获取验证码");
  server.answer("Sdkhome/yzm", FakePlatformServer::abc(1, str("")));
  ui.tap(form->codeBtn);
  flow();
  EXPECT_FALSE(form->codeBtn->isEnabled());
  // The countdown starts at 30 only after a reply of status 1: 30 - 12 leaves 18, and another 18
  // seconds bring it to zero and enable the button again.
  ui.advance(12);
  EXPECT_EQ(form->codeBtn->currentTitle(), "剩余18秒");
  ui.advance(18);
  EXPECT_EQ(form->codeBtn->currentTitle(), "重新获取");
  EXPECT_TRUE(form->codeBtn->isEnabled());
}

TEST_F(SecurityViewsTest, BindingHandsBackTheMaskedNumberAndClosesWithTheCover) {
  auto form = onCover<TQSuBangView>("TQSuBangView");
  std::vector<std::string> heard;
  form->backBlock = [&](const std::string& masked) { heard.push_back(masked); };
  server.answer("Sdkhome/bdtel", FakePlatformServer::abc(0, str("验证码错误")));
  form->numF->setText("13812345678");
  form->codeF->setText("1");
  form->doCommit();
  flow();
  EXPECT_TRUE(ui.findByText("验证码错误"));
  EXPECT_TRUE(form->superview());
  server.answer("Sdkhome/bdtel", FakePlatformServer::abc(1, str("ok")));
  form->doCommit();
  flow();
  // The mask keeps the first three and last four digits. A single entry also proves that the
  // refused attempt did not call backBlock.
  EXPECT_EQ(heard, std::vector<std::string>{"138****5678"});
  EXPECT_FALSE(cover->superview());
  EXPECT_EQ(coretest::keysOf(server.received().back().parameters),
            (std::vector<std::string>{"username", "tel", "newcode", "cpsId", "appid"}));
}

TEST_F(SecurityViewsTest, UnbindingAsksForTheAccountsCode) {
  auto form = onCover<TQSuJieView>("TQSuJieView");
  int told = 0;
  form->backBlock = [&] { ++told; };
  server.answer("Sdkhome/yzm", FakePlatformServer::abc(1, str("")));
  form->doGetCode(form->codeBtn);
  flow();
  auto code = server.received().back().parameters;
  EXPECT_TRUE(code["username"].isEqual(str("alice")) && code["type"].isEqual(str("7")));
  ui.advance(30);  // the countdown ends (its timer holds the button until then)
  server.answer("Sdkhome/jiebang", FakePlatformServer::abc(1, str("")));
  form->doCommit();
  EXPECT_TRUE(ui.findByText("请输入验证码"));
  form->codeF->setText("4321");
  form->doCommit();
  flow();
  // The commit with an empty code stopped at its toast, so only the second one counts here.
  EXPECT_EQ(told, 1);
  EXPECT_FALSE(cover->superview());
}

TEST_F(SecurityViewsTest, RealNameReportsOnceOutsideACover) {
  auto form = onCover<TQSuRzView>("TQSuRzView");
  auto login = std::make_shared<LoginResult>();
  form->setLoginData(login);
  EXPECT_TRUE(form->closeBtn->isHidden());
  int reports = 0;
  form->rzBlock = [&] { ++reports; };
  server.answer("login/idcheck", FakePlatformServer::zbc(1, {{"nrz", str("1")}, {"frz", 1}}));
  form->nameF->setText("张三");
  form->codeF->setText("1");
  form->doCommit();
  flow();
  EXPECT_EQ(reports, 1);
  // The form writes the result into the shared LoginResult it was given, so the caller's own
  // pointer sees the change.
  EXPECT_TRUE(login->isMustRZ);
  EXPECT_TRUE(ShareVale::sharedInstance()->isRz().isEqual(str("1")));
  EXPECT_FALSE(form->superview());
  EXPECT_TRUE(cover->superview()) << "isShowCover is off";
}

TEST_F(SecurityViewsTest, ThePasswordPanelOpensTheFormOverTheCardOnly) {
  auto card = std::make_shared<ui::View>(cg::Rect{0, 0, 300, 310});
  window->addSubview(card);
  TQPwdLoginView::registerNib();
  auto panel = Extension::ViewFromXib<TQPwdLoginView>("TQPwdLoginView");
  // Set before forgetPwd(), because the form is attached to this view and not to the panel.
  panel->loginView = card;
  card->addSubview(panel);
  panel->forgetPwd();
  auto form = std::dynamic_pointer_cast<TQSuForgetView>(panel->forgetView());
  ASSERT_TRUE(form);
  EXPECT_EQ(form->superview(), card);
  form->doClose();
  EXPECT_FALSE(form->superview());
  EXPECT_TRUE(card->superview()) << "the card behind stays";
}

}  // namespace
