// A scripted player for the platform login window of the running app: types a user name and a
// password into the password panel and taps login, closes the notice, and picks the named
// sub-account, as a person would, through a UI driver attached to the app. It looks at the screen
// every 200 ms on the main loop and reports each step in plain words. It never ends the run
// itself; a login window that never shows simply leaves it waiting until stopped.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace testkit {

class LoginPlayer : public std::enable_shared_from_this<LoginPlayer> {
 public:
  using Report = std::function<void(const std::string& line)>;

  LoginPlayer(std::string userName, std::string password, std::string subAccount, Report report);

  // Starts looking (main thread).
  void start();
  void stop() { stopped_ = true; }
  bool pickedSubAccount() const { return picked_; }

 private:
  void tick();
  void schedule();
  bool typeLogin();

  std::string userName_;
  std::string password_;
  std::string subAccount_;
  Report report_;
  bool typed_ = false;
  bool picked_ = false;
  bool stopped_ = false;
};

}  // namespace testkit
