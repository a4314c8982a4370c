// The platform plugin the game SDK creates by name at start-up ("SPlatformWrapper", tag 0): the
// flows of SBasePluginPlatform adapted to the platform SDK facade TavikSDK (login window,
// logout, checkout, role report, launch, incoming URLs, orientation). The only code that calls
// TavikSDK. Main thread only.
#pragma once

#include <string>

#include "gamesdk/SBasePluginPlatform.h"

class SPlatformWrapper : public SBasePluginPlatform {
 public:
  std::string className() const override { return "SPlatformWrapper"; }

  // "lumorai" for the platform parameter "isHuTong" "0", "lumora" for "1", else the empty text.
  std::optional<std::string> getPlatformKey() override;
  std::optional<std::string> getPlatformSDKVersion() override { return std::string("3.3"); }

  // Reports init success once.
  void initSDK() override;
  void doLogin() override;
  void doAccountSwitch() override;
  void doPayByOrder(const SPayOrderPtr& order) override;
  void doPlatformAntiAddiction() override { doAntiAddictionQuerySuccess(2); }
  void setRoleInfo(const ns::Value& params) override;

  void applicationDidFinishLaunchingWithOptions(ui::Application& app,
                                                const ui::ApplicationOptions& options) override;
  void applicationOpenURL(ui::Application& app, const std::string& url,
                          const std::string& sourceApplication,
                          const ns::Value& annotation) override;
  void applicationOpenURL(ui::Application& app, const std::string& url,
                          const ui::ApplicationOptions& options) override;
  std::optional<unsigned long> applicationSupportedInterfaceOrientationsForWindow(
      ui::Application& app, const std::shared_ptr<ui::Window>& window) override;
};
