// The user centre over a game window, against the fake platform server: the floating button in a
// 375 x 812 portrait game window on the manual clock, the user centre's scenes registered, and
// helpers that open the user centre with a tap and reach its tabs and home.
#pragma once

#include <memory>
#include <string>

#include "../core/platform_server_fixture.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Nib.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/Window.h"
#include "platformsdk/core/KPTHelperBtn.h"
#include "platformsdk/usercenter/TQSuTabBarVC.h"
#include "platformsdk/usercenter/TQSuUserVC.h"
#include "platformsdk/usercenter/TQUserCenterNibs.h"
#include "testing/UiDriver.h"

namespace uctest {

using coretest::str;

// A screen another part of the user centre builds, standing in for it.
class StubScreen : public ui::ViewController {
 public:
  explicit StubScreen(std::string id) : id(std::move(id)) {}
  std::string className() const override { return id; }
  std::string id;
};

// Makes `identifier` of the user centre's storyboard a stub, or (with `present` false) a scene
// this build lacks.
inline void stubScene(const std::string& identifier, bool present = true) {
  ui::Storyboard::registerScene(TQSuTabBarVC::kStoryboard, identifier,
                                [identifier, present]() -> ui::ViewControllerPtr {
                                  if (!present) return nullptr;
                                  return std::make_shared<StubScreen>(identifier);
                                });
}

class UserCentreWindowTest : public coretest::PlatformServerTest {
 protected:
  UserCentreWindowTest() {
    ui::Screen::mainScreen()->setBounds({{0, 0}, {375, 812}});
    KPTHelperBtn::destroyShared();
    TQUserCenterNibs::registerAll();
    game = ui.showWindow(true);
    KPTHelperBtn::shared();
    server.answer("sdkhomexiaov2/index", homeReply());
  }
  ~UserCentreWindowTest() override {
    if (auto b = KPTHelperBtn::shared(); b->keyWindow) b->destoryWindow();
    ui.advance(1);
    KPTHelperBtn::destroyShared();
    KPTHelperBtn::setUserCenterMaker(nullptr);
  }

  static ns::Value homeReply(ns::Dictionary uinfo = {}, ns::Dictionary coupon = {}) {
    ns::Dictionary info{{"avatar", str("http://127.0.0.1:1/a.png")},
                        {"vippic", str("http://127.0.0.1:1/v.png")},
                        {"paypic", str("http://127.0.0.1:1/p.png")},
                        {"nicename", str("小明")},
                        {"user_login", str("alice")},
                        {"money", ns::Value(120)},
                        {"djq", str("30")},
                        {"starcoin", ns::Value(7)},
                        {"wallet", str("12.5")},
                        {"ismobile", ns::Value(1)},
                        {"mobile", str("138****5678")},
                        {"id_card", str("0")},
                        {"weidu", ns::Value(3)}};
    for (const auto& [k, v] : uinfo) info.setObject(k, v);
    ns::Dictionary c{{"money", str("20")}, {"count", ns::Value(2)}};
    for (const auto& [k, v] : coupon) c.setObject(k, v);
    return testkit::FakePlatformServer::abc(
        1, str("ok"),
        ns::Value(ns::Dictionary{{"uinfo", ns::Value(std::move(info))},
                                 {"coupon", ns::Value(std::move(c))}}));
  }

  // Runs the loop until the requests sent so far are answered and their blocks have run.
  void flow() {
    ui.settle();
    settle();
    ui.settle();
  }

  // Taps the docked floating button and lets the user centre load.
  std::shared_ptr<TQSuTabBarVC> open() {
    EXPECT_TRUE(ui.tapAt({360, 75}));
    flow();
    return container();
  }
  std::shared_ptr<ui::Window> window() { return KPTHelperBtn::shared()->keyWindow; }
  std::shared_ptr<TQSuTabBarVC> container() {
    auto w = window();
    if (!w || !w->rootViewController()) return nullptr;
    return std::dynamic_pointer_cast<TQSuTabBarVC>(
        w->rootViewController()->presentedViewController());
  }
  std::shared_ptr<ui::NavigationController> tab(std::size_t i) {
    auto c = container();
    if (!c || i >= c->viewControllers().size()) return nullptr;
    return std::dynamic_pointer_cast<ui::NavigationController>(c->viewControllers()[i]);
  }
  std::shared_ptr<TQSuUserVC> home() {
    auto nav = tab(0);
    return nav ? std::dynamic_pointer_cast<TQSuUserVC>(nav->viewControllers().front()) : nullptr;
  }
  std::size_t requests(const std::string& path) {
    std::size_t n = 0;
    for (const auto& r : server.received()) n += r.path == path;
    return n;
  }
  ns::Value lastSent(const std::string& path) {
    auto all = server.received();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
      if (it->path == path) return it->parameters;
    return ns::Value();
  }

  testkit::UiDriver ui;
  std::shared_ptr<ui::Window> game;
};

}  // namespace uctest
