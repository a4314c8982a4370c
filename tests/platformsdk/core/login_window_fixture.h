// The platform SDK's login road against the fake platform server, driven through the UI driver on
// the manual clock: the facade with the real platform SDK behind it, a game window under the login
// window, scripted replies for a whole road, and helpers that let requests and delays run.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/uikit/Button.h"
#include "platform/uikit/PhotoLibrary.h"
#include "platform_server_fixture.h"
#include "platformsdk/core/TQLoginVC.h"
#include "platformsdk/core/TavikPlatformSDK.h"
#include "platformsdk/core/TavikSDK.h"
#include "testing/UiDriver.h"

namespace logintest {

using coretest::str;
using testkit::FakePlatformServer;

class LoginWindowTest : public coretest::PlatformServerTest {
 protected:
  LoginWindowTest();
  ~LoginWindowTest() override;

  // A whole successful road: password login without real-name step, a notice with status 1,
  // two sub-accounts ("小一" and "小二") whose check passes.
  void scriptRoad();
  // The sub-account list of that road.
  static ns::Value subAccountList();
  // Opens the login window through the facade; results are recorded below. Without
  // `waitForReplies` the requests it sends are left out (for a test that holds a reply).
  void openLogin(bool waitForReplies = true);
  // Lets requests answer and the UI settle, then moves the clock on by `seconds`.
  void flow(double seconds = 0);
  TQLoginVC& vc();
  // The first button titled `title` inside `root`.
  static std::shared_ptr<ui::Button> buttonIn(const ui::View::Ptr& root, const std::string& title);
  // Password panel: shows its page, types and taps its login button.
  void passwordLogin(const std::string& name, const std::string& password);
  // The request paths the server saw, in order.
  std::vector<std::string> paths() const;
  // How many requests to `path` the server saw.
  std::size_t sentTo(const std::string& path) const;

  testkit::UiDriver ui;
  std::shared_ptr<ui::Window> game;
  std::vector<std::string> successes;                     // "time|user|sign|rz"
  std::vector<std::pair<int64_t, std::string>> failures;  // (code, message)
  std::vector<std::string> helper;                        // calls to the floating button
};

}  // namespace logintest
