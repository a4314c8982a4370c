// The user centre's pages against the fake platform server: a window whose root presents a tab
// container of five tabs, the page under test in a navigation controller as one of them, and
// helpers to read what the server received and to build replies.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "../core/platform_server_fixture.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Nib.h"
#include "platform/uikit/TabBarController.h"
#include "platform/uikit/Window.h"
#include "platformsdk/core/KPTHelperBtn.h"
#include "platformsdk/usercenter/TQUserCenterNibs.h"
#include "testing/UiDriver.h"

namespace uctest {

using coretest::str;
using testkit::FakePlatformServer;

inline ns::Value dict(std::initializer_list<ns::Dictionary::Entry> entries) {
  return ns::Value(ns::Dictionary(entries));
}
inline ns::Value list(std::initializer_list<ns::Value> items) {
  return ns::Value(ns::Array(items));
}

class UserCentreTest : public coretest::PlatformServerTest {
 protected:
  UserCentreTest() {
    TQUserCenterNibs::registerAll();
    window = ui.showWindow();
    base = std::make_shared<ui::ViewController>();
    window->setRootViewController(base);
    ui.settle();
  }
  ~UserCentreTest() override { KPTHelperBtn::destroyShared(); }

  // A screen of the storyboard the user centre's screens are registered in.
  template <typename T>
  static std::shared_ptr<T> scene(const char* identifier) {
    auto storyboard = ui::Storyboard::storyboardWithName("TQSuTabBarVC");
    return storyboard ? std::dynamic_pointer_cast<T>(
                            storyboard->instantiateViewControllerWithIdentifier(identifier))
                      : nullptr;
  }

  // Shows `page` as the root of tab `index` of a five-tab container presented over the window.
  std::shared_ptr<ui::NavigationController> host(const ui::ViewControllerPtr& page,
                                                 std::size_t index = 1) {
    tabs = std::make_shared<ui::TabBarController>();
    auto navigation = std::make_shared<ui::NavigationController>(page);
    std::vector<ui::ViewControllerPtr> all;
    for (std::size_t i = 0; i < 5; ++i)
      all.push_back(i == index ? ui::ViewControllerPtr(navigation)
                               : std::make_shared<ui::ViewController>());
    tabs->setViewControllers(all, false);
    base->presentViewController(tabs, false, nullptr);
    tabs->setSelectedIndex(index);
    flow();
    return navigation;
  }

  // Until every request has been answered and the work it queued has run.
  void flow(double seconds = 0) {
    ui.settle();
    settle();
    ui.settle();
    if (seconds > 0) ui.advance(seconds);
  }

  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (const auto& r : server.received()) out.push_back(r.path);
    return out;
  }
  std::size_t sentTo(const std::string& path) const {
    std::size_t n = 0;
    for (const auto& r : server.received()) n += r.path == path;
    return n;
  }
  // The parameters of the last request to `path` (nil when none).
  ns::Value lastTo(const std::string& path) const {
    ns::Value found;
    for (const auto& r : server.received())
      if (r.path == path) found = r.parameters;
    return found;
  }

  testkit::UiDriver ui;
  std::shared_ptr<ui::Window> window;
  std::shared_ptr<ui::ViewController> base;
  std::shared_ptr<ui::TabBarController> tabs;
};

}  // namespace uctest
