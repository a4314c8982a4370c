/*
 * Passes application events straight to the shared SPluginManager, which distributes them to the
 * plugins. The orientation and autorotation questions need a single answer, so they bypass that
 * distribution and ask only the plugin with tag 0. No state is kept here: the manager and the
 * platform plugin are looked up on each call, so changes to the plugin list take effect at once.
 */
#include "gamesdk/SPluginWrapper.h"

#include "gamesdk/SDataCenter.h"
#include "gamesdk/SPluginManager.h"
#include "gamesdk/SPluginPlatform.h"

namespace {
std::shared_ptr<SPluginManager> manager() { return SPluginManager::getInstance(); }
SPluginPlatformPtr platformPlugin() {
  // Gives null both when tag 0 is unregistered and when its plugin is not an SPluginPlatform, so
  // callers must check before use.
  return std::dynamic_pointer_cast<SPluginPlatform>(manager()->getPlugin(0));
}
}  // namespace

void SPluginWrapper::applicationDidFinishLaunchingWithOptions(
    ui::Application& app, const ui::ApplicationOptions& options) {
  manager()->applicationDidFinishLaunchingWithOptions(app, options);
}
void SPluginWrapper::applicationDidRegisterForRemoteNotificationsWithDeviceToken(
    ui::Application& app, const ns::Data& token) {
  manager()->applicationDidRegisterForRemoteNotificationsWithDeviceToken(app, token);
}
void SPluginWrapper::applicationDidReceiveRemoteNotification(ui::Application& app,
                                                             const ns::Value& userInfo) {
  manager()->applicationDidReceiveRemoteNotification(app, userInfo);
}
void SPluginWrapper::applicationDidReceiveRemoteNotification(
    ui::Application& app, const ns::Value& userInfo,
    const std::function<void(unsigned long)>& handler) {
  // The completion handler is only passed along; with no plugins registered, nothing calls it.
  manager()->applicationDidReceiveRemoteNotification(app, userInfo, handler);
}
void SPluginWrapper::applicationDidReceiveLocalNotification(ui::Application& app,
                                                            const ns::ObjectPtr& notification) {
  manager()->applicationDidReceiveLocalNotification(app, notification);
}
void SPluginWrapper::applicationWillResignActive(ui::Application& app) {
  manager()->applicationWillResignActive(app);
}
void SPluginWrapper::applicationDidEnterBackground(ui::Application& app) {
  manager()->applicationDidEnterBackground(app);
}
void SPluginWrapper::applicationWillEnterForeground(ui::Application& app) {
  manager()->applicationWillEnterForeground(app);
}
void SPluginWrapper::applicationDidBecomeActive(ui::Application& app) {
  manager()->applicationDidBecomeActive(app);
}
void SPluginWrapper::applicationWillTerminate(ui::Application& app) {
  manager()->applicationWillTerminate(app);
}
void SPluginWrapper::applicationOpenURL(ui::Application& app, const std::string& url,
                                        const std::string& sourceApplication,
                                        const ns::Value& annotation) {
  manager()->applicationOpenURL(app, url, sourceApplication, annotation);
}
void SPluginWrapper::applicationOpenURL(ui::Application& app, const std::string& url,
                                        const ui::ApplicationOptions& options) {
  manager()->applicationOpenURL(app, url, options);
}

std::optional<unsigned long> SPluginWrapper::applicationSupportedInterfaceOrientationsForWindow(
    ui::Application& app, const std::shared_ptr<ui::Window>& window) {
  // Checked before the plugin lookup, so the portrait flag wins over the plugin's answer and works
  // even when no platform plugin is loaded.
  if (SDataCenter::getInstance()->isRotatePortrait()) return ui::InterfaceOrientationMaskPortrait;
  auto plugin = platformPlugin();
  if (!plugin) return std::nullopt;
  // The plugin may itself return nullopt, as the SPluginPlatform default does, so the caller can't
  // tell a missing plugin from one without an opinion.
  return plugin->applicationSupportedInterfaceOrientationsForWindow(app, window);
}

std::optional<bool> SPluginWrapper::shouldAutorotate() {
  // The portrait flag is not consulted here; it affects only the orientation mask above.
  auto plugin = platformPlugin();
  // No plugin means no answer, which is different from false: the caller has to choose its own
  // default.
  if (!plugin) return std::nullopt;
  return plugin->shouldAutorotate();
}
