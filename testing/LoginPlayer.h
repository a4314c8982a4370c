// A scripted player for the running app, driving its screens through a UI driver attached to it
// as a person would: in the platform login window it types a user name and a password into the
// password panel and taps login, closes the notice and picks the named sub-account; then, in each
// checkout that opens, it picks the next pay way of its list and taps pay, and closes the result
// notice when one shows. It looks at the screen every 200 ms on the main loop and reports each
// step in plain words. It never ends the run itself; a screen that never shows simply leaves it
// waiting until stopped.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/View.h"

namespace testkit {

class UiDriver;

class LoginPlayer : public std::enable_shared_from_this<LoginPlayer> {
 public:
  using Report = std::function<void(const std::string& line)>;

  LoginPlayer(std::string userName, std::string password, std::string subAccount, Report report);

  // The pay way (its name in the checkout's list, such as "平台币") for each checkout in turn;
  // checkouts past the list are left alone.
  void setPayWays(std::vector<std::string> payWays) { payWays_ = std::move(payWays); }

  // Starts looking (main thread).
  void start();
  void stop() { stopped_ = true; }
  bool pickedSubAccount() const { return picked_; }
  // How many checkouts the player has paid in (pay tapped).
  std::size_t paymentsTapped() const { return paid_; }

 private:
  void tick();
  void schedule();
  bool typeLogin();
  bool payInCheckout(UiDriver& ui);

  std::string userName_;
  std::string password_;
  std::string subAccount_;
  Report report_;
  std::vector<std::string> payWays_;
  std::size_t paid_ = 0;
  // The pay button last tapped: the same checkout is not paid twice.
  std::weak_ptr<ui::View> lastPayButton_;
  bool typed_ = false;
  bool picked_ = false;
  bool stopped_ = false;
};

}  // namespace testkit
