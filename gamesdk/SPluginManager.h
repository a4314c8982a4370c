// The process-wide registry of plugins, one per tag, in registration order: creates them from
// their class names at start-up (a class missing from the build is skipped), starts them, and
// hands every application event to each of them in order.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gamesdk/SPlugin.h"

class SPluginManager : public ns::Object {
 public:
  static std::shared_ptr<SPluginManager> getInstance();
  std::string className() const override { return "SPluginManager"; }

  // The class names loaded at start-up, in order.
  static const std::vector<std::string>& pluginClassNames();

  // Creates and adds a plugin for each class name that has a class.
  void loadAllPlugins();
  void unLoadAllPlugins() { plugins_.clear(); }
  // Appends unless a plugin with the same tag is registered.
  void addPlugin(const SPluginPtr& plugin);
  // The first plugin with the tag, or nullptr.
  SPluginPtr getPlugin(int tag) const;
  // Every plugin's initialize, in registration order.
  void initialize();

  const std::vector<SPluginPtr>& plugins() const { return plugins_; }
  void setPlugins(std::vector<SPluginPtr> plugins) { plugins_ = std::move(plugins); }

  // The application events, each handed to every plugin in registration order.
  void applicationDidFinishLaunchingWithOptions(ui::Application& app,
                                                const ui::ApplicationOptions& options);
  void applicationDidRegisterForRemoteNotificationsWithDeviceToken(ui::Application& app,
                                                                   const ns::Data& token);
  void applicationDidReceiveRemoteNotification(ui::Application& app, const ns::Value& userInfo);
  void applicationDidReceiveRemoteNotification(ui::Application& app, const ns::Value& userInfo,
                                               const std::function<void(unsigned long)>& handler);
  void applicationDidReceiveLocalNotification(ui::Application& app,
                                              const ns::ObjectPtr& notification);
  void applicationWillResignActive(ui::Application& app);
  void applicationDidEnterBackground(ui::Application& app);
  void applicationWillEnterForeground(ui::Application& app);
  void applicationDidBecomeActive(ui::Application& app);
  void applicationWillTerminate(ui::Application& app);
  void applicationOpenURL(ui::Application& app, const std::string& url,
                          const std::string& sourceApplication, const ns::Value& annotation);
  void applicationOpenURL(ui::Application& app, const std::string& url,
                          const ui::ApplicationOptions& options);

 private:
  // Runs `fn` on a snapshot, so a plugin added during an event does not disturb the walk.
  void each(const std::function<void(SPlugin&)>& fn) const;

  std::vector<SPluginPtr> plugins_;
};
