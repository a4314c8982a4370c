// The application delegate's way into the plugins: every application event goes to each plugin,
// and the orientation and autorotation questions go to the platform plugin (portrait while the
// data centre's portrait flag is set). Class methods only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/Application.h"

namespace ui {
class Window;
}

class SPluginWrapper {
 public:
  static void applicationDidFinishLaunchingWithOptions(ui::Application& app,
                                                       const ui::ApplicationOptions& options);
  static void applicationDidRegisterForRemoteNotificationsWithDeviceToken(ui::Application& app,
                                                                          const ns::Data& token);
  static void applicationDidReceiveRemoteNotification(ui::Application& app,
                                                      const ns::Value& userInfo);
  static void applicationDidReceiveRemoteNotification(
      ui::Application& app, const ns::Value& userInfo,
      const std::function<void(unsigned long)>& handler);
  static void applicationDidReceiveLocalNotification(ui::Application& app,
                                                     const ns::ObjectPtr& notification);
  static void applicationWillResignActive(ui::Application& app);
  static void applicationDidEnterBackground(ui::Application& app);
  static void applicationWillEnterForeground(ui::Application& app);
  static void applicationDidBecomeActive(ui::Application& app);
  static void applicationWillTerminate(ui::Application& app);
  static void applicationOpenURL(ui::Application& app, const std::string& url,
                                 const std::string& sourceApplication, const ns::Value& annotation);
  static void applicationOpenURL(ui::Application& app, const std::string& url,
                                 const ui::ApplicationOptions& options);

  // The portrait mask (2) while the portrait flag is set; otherwise the platform plugin's answer,
  // nullopt without one.
  static std::optional<unsigned long> applicationSupportedInterfaceOrientationsForWindow(
      ui::Application& app, const std::shared_ptr<ui::Window>& window);
  static std::optional<bool> shouldAutorotate();
};
