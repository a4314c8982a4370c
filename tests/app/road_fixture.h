// The assembled app against the local world, driven as a player would: the app launched over a
// page that only carries the game's calls (the test posts them), every result the page receives
// recorded, and the player's moves in the platform's screens (log in, pay with a way, close the
// result notice, read a toast). For suites that walk one app session through a table of rows.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "platform/foundation/Clock.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/TextField.h"
#include "testing/LocalWorld.h"
#include "testing/TestHomes.h"
#include "testing/UiDriver.h"
#include "testing/UiWebDriver.h"

namespace apptest {

// What the app's game SDK server paths are made of: the app's short name and the platform key
// of its platform plugin.
std::string shortName();
std::string platformKey();

class RoadSession : public ::testing::Test {
 public:
  // The platform client's time-out in these suites (seconds).
  static constexpr double kPlatformTimeout = 3;

 protected:
  RoadSession();
  ~RoadSession() override;

  struct Result {
    long long type;  // the game SDK's callback type (2 login, 3 login failed, 6 paid, 7 not)
    std::string message;
  };

  // Launches the app and waits for the page.
  void launch();
  // Runs the loop and the manual clock (in small steps, so loopback requests keep up) until
  // `done`; real time bounded.
  bool until(const std::function<bool()>& done, ns::Duration limit = std::chrono::seconds(60));
  // Lets `seconds` pass on the manual clock, with the loop running.
  void pass(double seconds);

  // Posts a game call (a JSON text as a script string literal) to the SDK.
  void post(const std::string& json);
  // The pay call for order `n` at `price` (yuan, as the game writes it).
  static std::string payJson(int n, const std::string& price = "6.00");
  static std::string setRoleJson();

  // The next result of the page after `from`.
  std::optional<Result> resultAfter(std::size_t from) const;
  // The visible button with the title (not its title label), or nullptr.
  std::shared_ptr<ui::Button> button(const std::string& title);
  bool tapButton(const std::string& title);
  bool tapAny(const std::string& text);
  std::shared_ptr<ui::TextField> field(const std::string& placeholder);
  // The platform server's answer to a login that goes through (the world's player).
  testkit::Reply loginReply();
  // In the login window: the password panel filled in and login tapped.
  bool typeLogin();
  // After a login went through: the notice and the sub-account.
  bool finishLogin();
  // The text of a toast on the screen now, or empty.
  std::string toast() { return ui.toastText(); }
  // Waits for the result notice to show the outcome, then closes it (返回游戏).
  bool closeNotice(std::string* status = nullptr);
  // Pays in the checkout now open with the pay way; true when pay was tapped.
  bool payWith(const std::string& way);
  // Taps the checkout's back item; false when no checkout shows.
  bool tapCheckoutBack();

  h5test::TestHomes homes;
  testkit::UiDriver ui;
  testkit::UiWebDriver web;
  testkit::LocalWorld world;
  std::shared_ptr<ui::Application> app = ui::Application::sharedApplication();
  std::shared_ptr<AppDelegate> delegate = std::make_shared<AppDelegate>();
  std::vector<Result> results;
  bool loaded = false;
};

}  // namespace apptest
