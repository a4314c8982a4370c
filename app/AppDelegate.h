// The application delegate: at launch it shows the game page full screen and starts the game
// SDK with the app description; every later application event goes to the game SDK's plugins.
#pragma once

#include <memory>

#include "platform/foundation/Value.h"
#include "platform/uikit/Application.h"

class AppDelegate : public ui::ApplicationDelegate {
 public:
  std::string className() const override { return "AppDelegate"; }

  // The description handed to the game SDK at launch.
  static ns::Value appDescription();
  // The checkout's Paylane channel and its "safepay" return go to the payment provider's facade,
  // unless a provider is already installed (tests put their own in place).
  static void installPaymentProvider();

  bool applicationDidFinishLaunchingWithOptions(ui::Application& application,
                                                const ui::ApplicationOptions& options) override;
  void applicationWillResignActive(ui::Application& application) override;
  void applicationDidEnterBackground(ui::Application& application) override;
  void applicationWillEnterForeground(ui::Application& application) override;
  void applicationDidBecomeActive(ui::Application& application) override;
  void applicationWillTerminate(ui::Application& application) override;
  std::optional<bool> applicationOpenURL(ui::Application& application, const std::string& url,
                                         const ui::ApplicationOptions& options) override;
  std::optional<unsigned> applicationSupportedInterfaceOrientationsForWindow(
      ui::Application& application, const std::shared_ptr<ui::Window>& window) override;

  std::shared_ptr<ui::Window> window() const override { return window_; }
  void setWindow(std::shared_ptr<ui::Window> window) { window_ = std::move(window); }

 private:
  std::shared_ptr<ui::Window> window_;
};
