// The platform SDK behind the facade: the launch step, the login entry with its update gate, the
// logout before an account switch, the checkout entry, the role report and the routing of return
// URLs ("safepay" to the payment provider, the box app's quick-login return). The app installs it
// at start-up; tests of the game SDK install doubles of TavikSDK::Implementation instead.
// Stateless; main thread only.
#pragma once

#include <functional>
#include <memory>

#include "platformsdk/core/TavikSDK.h"

class TavikPlatformSDK : public TavikSDK::Implementation {
 public:
  static constexpr int64_t kUpdateRequiredCode = -10;
  static constexpr const char* kUpdateRequiredMessage = "SDK需要更新";
  static constexpr const char* kQuickLoginNotification = "SendQuickLogin";

  // Makes a new instance the facade's implementation.
  static void install();
  // Installs a new instance unless an implementation is installed already; true when it did.
  static bool installIfNone();

  // What the logout asks of the floating helper button, which lives beside the login road:
  // hide it and stop its online-time report. Empty entries do nothing.
  struct HelperButton {
    std::function<void()> hide;
    std::function<void()> cancelTimer;
  };
  static void setHelperButton(HelperButton helper);

  void didFinishLaunching() override;
  void loadLoginView(TavikSDK::LoginSuccess success, TavikSDK::LoginFailure failed) override;
  void LoginOut() override;
  // Opens the checkout (TQPayVC) for the game's order; the checkout runs the blocks with its
  // result.
  void loadToPayVC(const std::string& roleid, const std::string& money, const std::string& serverid,
                   const std::string& productName, const std::string& productDesc,
                   const std::string& attach, TavikSDK::PaySuccess success,
                   TavikSDK::PayFailure faild) override;
  void SetUserInfoData(const std::string& roleId, const std::string& roleName,
                       const std::string& roleLevel, const std::string& zoneId,
                       const std::string& zoneName, const std::string& attach,
                       TavikSDK::RoleReport block) override;
  void openURL(const std::string& url) override;
};
