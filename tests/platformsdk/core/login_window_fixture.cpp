/*
 * Sets up a login window with the real platform SDK behind the facade and gives tests the steps to
 * drive it. A test usually scripts the replies, opens the login, then types and taps through the
 * UI driver, with flow() letting replies and delays take effect in between. What the facade
 * reports is collected in the success and failure lists, and calls to the floating button in
 * `helper`. The SDK and the companions are installed statically, so the destructor has to take
 * them out again.
 */
#include "login_window_fixture.h"

#include "platformsdk/core/TQSdkInitUtil.h"
#include "platformsdk/uikit/KPTMessage.h"

namespace logintest {

LoginWindowTest::LoginWindowTest() {
  TavikPlatformSDK::install();
  TQSdkInitUtil::sharedInstance()->setUpdateUrl(ns::Value());
  // The game window has to exist first, so that the login window opens above it.
  game = ui.showWindow();
  game->setBackgroundColor(ui::Color::whiteColor());
  TQLoginVC::Companions c;
  // These blocks capture the fixture and are held statically, so they must be replaced before the
  // fixture is gone.
  c.hideHelper = [this] { helper.push_back("hide"); };
  c.showHelper = [this] { helper.push_back("show"); };
  c.armHelper = [this](const TQLoginVC::FailedBlock& failed,
                       const std::shared_ptr<LoginResult>& data) {
    // Records which arguments were present: "arm with block with login" if both were, plain "arm"
    // if neither was.
    helper.push_back(std::string("arm") + (failed ? " with block" : "") +
                     (data ? " with login" : ""));
  };
  TQLoginVC::setCompanions(c);
}

LoginWindowTest::~LoginWindowTest() {
  for (auto& open : TQLoginVC::openControllers()) open->goBackToPreviousWindow();
  // Closing can leave delayed work behind, and the manual clock moves only when told to.
  ui.advance(1);
  // Comes after the windows are closed, so that closing them can still call the companions.
  TQLoginVC::setCompanions({});
  TavikSDK::setImplementation(nullptr);
  settle();
}

// Only prepares answers and sends nothing. Call it before openLogin(), since the window sends
// requests as soon as it opens.
void LoginWindowTest::scriptRoad() {
  server.answer("login/oneRegister", FakePlatformServer::zbc(1, {{"b", str("tq778899")}}));
  server.answer("login/dologin",
                FakePlatformServer::zbc(1, {{"b", str("alice1")},
                                            {"c", str("pw-echo")},
                                            {"d", str("main-sign")},
                                            {"sid", str("sid-1")},
                                            {"rz", str("0")},
                                            {"isck", str("0")},
                                            {"nrz", str("2")},
                                            {"url", str("https://box.example/")}}));
  server.answer("Sdkmsg/getmsg",
                FakePlatformServer::codeMsgData(
                    1, str("ok"),
                    ns::Value(ns::Dictionary{
                        {"content", str("维护公告")}, {"status", str("1")}, {"id", 5}})));
  // This reply is a plain dictionary with its own "code" and "msg", so it does not go through the
  // reply helpers used for the others.
  server.answer("loginxiao/xiaohao", subAccountList());
  server.answer("Index/adddllog", FakePlatformServer::abc(1, str("ok")));
}

// The entries differ on purpose of coverage: "login_time" is a number in the first and a string in
// the second, and "lasttime" is "1" only for the first.
ns::Value LoginWindowTest::subAccountList() {
  ns::Array subs;
  subs.push_back(ns::Value(ns::Dictionary{{"id", 11},
                                          {"nickname", str("小一")},
                                          {"username", str("alice1_x1")},
                                          {"sign", str("sub-sign")},
                                          {"login_time", 1700000000},
                                          {"lasttime", str("1")}}));
  subs.push_back(ns::Value(ns::Dictionary{{"id", 12},
                                          {"nickname", str("小二")},
                                          {"username", str("alice1_x2")},
                                          {"sign", str("s2")},
                                          {"login_time", str("1")},
                                          {"lasttime", str("0")}}));
  ns::Dictionary list{
      {"code", 1}, {"msg", str("")}, {"data", ns::Value(std::move(subs))}, {"headimage", str("")}};
  return ns::Value(std::move(list));
}

void LoginWindowTest::openLogin(bool waitForReplies) {
  TavikSDK::loadLoginViewResultSuccess(
      [this](const std::string& time, const std::string& user, const std::string& sign,
             const std::string& rz) {
        successes.push_back(time + "|" + user + "|" + sign + "|" + rz);
      },
      [this](int64_t code, const std::string& message) { failures.emplace_back(code, message); });
  // Without this the requests stay unanswered until the test calls flow() itself.
  if (waitForReplies) flow();
}

void LoginWindowTest::flow(double seconds) {
  settleRequests(ui);
  // Moving the clock can start delayed work that sends new requests, so they are settled once more
  // afterwards.
  if (seconds > 0) {
    ui.advance(seconds);
    settleRequests(ui);
  }
}

TQLoginVC& LoginWindowTest::vc() {
  auto open = TQLoginVC::openControllers();
  // Calling back() on an empty list is undefined, so a test that expects a window gets an
  // exception with a readable text. The reference returned is good only while that window stays
  // open.
  if (open.empty()) throw std::runtime_error("no login window is open");
  return *open.back();
}

// Searches depth first, the root itself before its subviews, and gives null for a null root or no
// match. The whole title must match, so "登录" does not find "账号登录".
std::shared_ptr<ui::Button> LoginWindowTest::buttonIn(const ui::View::Ptr& root,
                                                      const std::string& title) {
  if (!root) return nullptr;
  if (auto b = std::dynamic_pointer_cast<ui::Button>(root); b && b->currentTitle() == title)
    return b;
  for (const auto& sub : root->subviews())
    if (auto found = buttonIn(sub, title)) return found;
  return nullptr;
}

// A failed assertion in here leaves only this helper; the calling test goes on unless it checks
// for the failure.
void LoginWindowTest::passwordLogin(const std::string& name, const std::string& password) {
  ASSERT_TRUE(ui.tapText("账号登录")) << ui.failureReport("password-tab");
  auto panel = vc().pwdView();
  ui.typeInto(panel->nameF, name);
  ui.typeInto(panel->pwdF, password);
  // The search is limited to the password panel, so a button with the same title elsewhere in the
  // window is not tapped.
  ASSERT_TRUE(ui.tap(buttonIn(panel, "登录"))) << ui.failureReport("password-login");
  flow();
}

std::vector<std::string> LoginWindowTest::paths() const {
  std::vector<std::string> out;
  for (const auto& r : server.received()) out.push_back(r.path);
  return out;
}

std::size_t LoginWindowTest::sentTo(const std::string& path) const {
  std::size_t n = 0;
  // Adds 1 for each equal path. Case counts, so "Login/auto_login" and "login/auto_login" would be
  // different paths.
  for (const auto& p : paths()) n += p == path;
  return n;
}

}  // namespace logintest
