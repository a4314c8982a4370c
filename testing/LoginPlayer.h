// A scripted player for the running app, driving its screens through a UI driver attached to it
// as a person would. In the platform login window it types a user name and a password into the
// password panel and taps login, closes the notice and picks the named sub-account. In each
// checkout that opens it takes the next payment of its list: picks the pay way's row and taps
// pay; for Paylane it first installs or removes the wallet app, and an installed wallet answers
// the hand-off through the app's "safepay" return; on the WeChat page it leaves for WeChat and
// comes back; it closes each result notice once it shows the outcome. After the last payment it
// taps the floating helper button (the user-centre step), closes the user centre by its back
// button when it opened, and tells its owner; after that a new login window gets the same login
// again.
// It looks at the screen every 200 ms on the main loop (on whatever clock is current) and reports
// each step in plain words; its owner may keep each screen it meets (save it, check it) and tap
// inside web pages for it, which its UI driver cannot reach. It never ends the run itself; a
// screen that never shows simply leaves it waiting until stopped.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/uikit/View.h"
#include "platform/uikit/Window.h"
#include "testing/FakeWallet.h"

namespace testkit {

class UiDriver;

class LoginPlayer : public std::enable_shared_from_this<LoginPlayer> {
 public:
  using Report = std::function<void(const std::string& line)>;

  struct Payment {
    enum class Wallet { AsItIs, Installed, Missing };
    std::string payWay;  // its name in the checkout's list, such as "平台币"
    Wallet wallet = Wallet::AsItIs;
    std::string walletStatus = "9000";  // what an installed wallet answers
  };

  LoginPlayer(std::string userName, std::string password, std::string subAccount, Report report);

  // The payment for each checkout in turn; checkouts past the list are left alone.
  void setPayments(std::vector<Payment> payments) { payments_ = std::move(payments); }
  void setPayWays(const std::vector<std::string>& payWays);
  // Called once after the last payment's notice is closed and the floating button was tapped.
  void onUserCentreStep(std::function<void()> done) { userCentreDone_ = std::move(done); }
  // Asked when the player meets a screen worth keeping ("login-window", "checkout", "cashier",
  // ...), before it acts on it, with the view it is about to act on (the button it taps, the web
  // page it works in), which stands for the screen. False: the screen is not ready to be kept
  // (still moving, covered, or a web page on it has not painted yet); the player leaves it as it
  // is and asks again at its next look.
  using ScreenKeeper = std::function<bool(const std::string& name, const ui::View::Ptr& shown)>;
  void setScreenKeeper(ScreenKeeper keep) { keep_ = std::move(keep); }
  void setScreenKeeper(std::function<bool(const std::string& name)> keep) {
    keep_ = [keep = std::move(keep)](const std::string& name, const ui::View::Ptr&) { return keep(name); };
  }
  // Taps, in the web page in front, the element that shows the text; answers whether it found
  // one. With it the player pays in a cashier page that waits for its "确认付款" tap, tapping
  // again at each look while the page stays.
  void setPageTapper(std::function<bool(const std::string& text)> tap) { tap_ = std::move(tap); }

  // Starts looking (main thread).
  void start();
  void stop() { stopped_ = true; }
  bool pickedSubAccount() const { return picked_; }
  int logins() const { return logins_; }
  // How many checkouts the player has paid in (pay tapped).
  std::size_t paymentsTapped() const { return paid_; }
  // Whether the floating button's tap opened the user centre.
  bool userCentreOpened() const { return userCentreOpened_; }

 private:
  void tick();
  void schedule();
  bool typeLogin(UiDriver& ui);
  bool fillRealName(UiDriver& ui);
  bool payInCheckout(UiDriver& ui);
  bool closeNotice(UiDriver& ui);
  void userCentre(UiDriver& ui);
  void userCentreFinished();
  // Offers the screen to the keeper; true when there is none.
  bool screen(const std::string& name, const ui::View::Ptr& shown);
  // The web page in front, when the player has not dealt with it yet.
  bool webPage(UiDriver& ui);

  std::string userName_;
  std::string password_;
  std::string subAccount_;
  Report report_;
  std::vector<Payment> payments_;
  std::function<void()> userCentreDone_;
  ScreenKeeper keep_;
  std::function<bool(const std::string& text)> tap_;
  FakeWallet wallet_;
  std::size_t paid_ = 0;
  // The pay button last tapped: the same checkout is not paid twice.
  std::weak_ptr<ui::View> lastPayButton_;
  std::optional<ns::TimePoint> lastPayTap_;
  std::weak_ptr<ui::View> lastWebPage_;
  bool tapInPage_ = false;  // lastWebPage_ is a cashier that waits for the tap
  bool tappedInPage_ = false;
  std::weak_ptr<ui::View> lastNotice_;
  bool typed_ = false;
  bool picked_ = false;
  bool userCentreTapped_ = false;
  bool userCentreOpen_ = false;
  bool userCentreOpened_ = false;
  bool userCentreKept_ = false;
  int userCentreLooks_ = 0;
  int logins_ = 0;
  bool stopped_ = false;
};

}  // namespace testkit
