// The user centre's list screens against the fake platform server: a screen taken from the
// storyboard by name, in a navigation controller on a window, and helpers to let its requests and
// the list's finishing step run.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "../core/platform_server_fixture.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Nib.h"
#include "platform/uikit/Window.h"
#include "platformsdk/uikit/TQRefreshFooter.h"
#include "platformsdk/uikit/TQRefreshViewController.h"
#include "platformsdk/uikit/UIScrollView+TQRefresh.h"
#include "platformsdk/usercenter/TQUserCenterNibs.h"
#include "testing/UiDriver.h"

namespace listtest {

using coretest::str;

inline ns::Value dict(std::initializer_list<std::pair<const char*, ns::Value>> entries) {
  ns::Dictionary d;
  for (const auto& [key, value] : entries) d.setObject(key, value);
  return ns::Value(std::move(d));
}

// `n` rows that every list can read, numbered from `first`.
inline ns::Array rows(int n, int first = 1) {
  ns::Array a;
  for (int i = first; i < first + n; ++i)
    a.push_back(dict({{"id", i},
                      {"cid", i},
                      {"time", str("2026-01-01")},
                      {"money", 50},
                      {"title", ns::Value("t" + std::to_string(i))},
                      {"status", str("0")}}));
  return a;
}

class ListScreenTest : public coretest::PlatformServerTest {
 protected:
  ListScreenTest() {
    TQUserCenterNibs::registerAll();
    window = ui.showWindow();
  }

  // The scene of the storyboard "TQSuTabBarVC", shown as the root of a navigation controller;
  // `before` runs before the view loads (the opener's settings).
  template <typename T>
  std::shared_ptr<T> open(const std::string& identifier,
                          const std::function<void(T&)>& before = nullptr) {
    auto board = ui::Storyboard::storyboardWithName("TQSuTabBarVC");
    EXPECT_TRUE(board);
    auto screen = board ? std::dynamic_pointer_cast<T>(
                              board->instantiateViewControllerWithIdentifier(identifier))
                        : nullptr;
    EXPECT_TRUE(screen) << identifier;
    if (!screen) return nullptr;
    if (before) before(*screen);
    nav = std::make_shared<ui::NavigationController>(screen);
    window->setRootViewController(nav);
    flow();
    return screen;
  }

  // Until the screen and the network are both quiet: what the screen does once a reply is in (a
  // notice that goes, a reload) may send the next request.
  void flow() {
    do {
      ui.settle();
      settle();
      ui.settle();
    } while (!idle());
  }

  ns::Value lastSent() {
    auto received = server.received();
    return received.empty() ? ns::Value() : received.back().parameters;
  }
  std::string lastPath() {
    auto received = server.received();
    return received.empty() ? std::string() : received.back().path;
  }

  static long rowCount(TQRefreshViewController& screen) {
    return screen.tableView()->numberOfRowsInSection(0);
  }
  static std::shared_ptr<TQRefreshFooter> footer(TQRefreshViewController& screen) {
    return TQRefresh::TQ_footer(*screen.tableView());
  }
  template <typename Cell>
  static std::shared_ptr<Cell> cellAt(TQRefreshViewController& screen, long row) {
    return std::dynamic_pointer_cast<Cell>(
        screen.tableViewCellForRowAtIndexPath(*screen.tableView(), {0, row}));
  }

  testkit::UiDriver ui;
  std::shared_ptr<ui::Window> window;
  std::shared_ptr<ui::NavigationController> nav;
};

}  // namespace listtest
