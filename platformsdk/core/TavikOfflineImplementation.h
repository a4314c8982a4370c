// What the platform SDK facade answers while no platform server can be reached: the stand-in
// the app installs until a working platform SDK is installed. Login fails with 501, a role
// report ends with 0 (2 at once for a missing text, as the real report checks first), a
// checkout ends with neither callback, and incoming URLs do nothing. The parts that already work
// run for real: launch hands over to TQSdkInitUtil (URL cache, SDK information, update popup),
// and logout hides the floating button and stops its online-time report.
// Answers arrive on the main queue after the call returns, as the platform's would.
// Not a fake for tests that need scripted answers: those install their own implementation.
#pragma once

#include "platformsdk/core/TavikSDK.h"

class TavikOfflineImplementation : public TavikSDK::Implementation {
 public:
  static constexpr int64_t kUnreachableCode = 501;
  static constexpr const char* kUnreachableMessage = "无法连接服务器";

  // Installs a new instance unless an implementation is installed already; true when it did.
  static bool installIfNone();

  void didFinishLaunching() override;
  void loadLoginView(TavikSDK::LoginSuccess success, TavikSDK::LoginFailure failed) override;
  void LoginOut() override;
  void loadToPayVC(const std::string& roleid, const std::string& money,
                   const std::string& serverid, const std::string& productName,
                   const std::string& productDesc, const std::string& attach,
                   TavikSDK::PaySuccess success, TavikSDK::PayFailure faild) override;
  void SetUserInfoData(const std::string& roleId, const std::string& roleName,
                       const std::string& roleLevel, const std::string& zoneId,
                       const std::string& zoneName, const std::string& attach,
                       TavikSDK::RoleReport block) override;
  void openURL(const std::string&) override {}
};
