/*
 * Keeps the plugin list and fans each event out to it. Plugins enter through addPlugin, which lets
 * the first one with a given tag win, and every event method goes through each(), which walks a
 * copy of the list. loadAllPlugins has to run before initialize or any event, since an empty list
 * makes those calls do nothing.
 */
#include "gamesdk/SPluginManager.h"

#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/ProcessWide.h"

std::shared_ptr<SPluginManager> SPluginManager::getInstance() {
  // The static reference is bound on the first call, so later calls return the same manager
  // without going through processWide again.
  static const auto& instance =
      ns::processWide<std::shared_ptr<SPluginManager>>(std::make_shared<SPluginManager>());
  return instance;
}

const std::vector<std::string>& SPluginManager::pluginClassNames() {
  using Names = std::vector<std::string>;
  // The order here becomes the registration order, and so the order in which plugins receive
  // events: platform before share.
  static const auto& names = ns::processWide<Names>(Names{"SPlatformWrapper", "SShareWrapper"});
  return names;
}

void SPluginManager::loadAllPlugins() {
  // Running this again while plugins are registered adds no duplicates: new objects are created,
  // but addPlugin drops those whose tag is taken.
  for (const auto& name : pluginClassNames())
    if (auto plugin = ns::ClassRegistry::create<SPlugin>(name)) addPlugin(plugin);
}

void SPluginManager::addPlugin(const SPluginPtr& plugin) {
  // A rejected plugin is not reported to the caller; it is destroyed once its last other owner
  // lets go.
  if (!plugin || getPlugin(static_cast<int>(plugin->tag()))) return;
  plugins_.push_back(plugin);
}

SPluginPtr SPluginManager::getPlugin(int tag) const {
  // A linear scan is enough for so short a list. setPlugins does not check tags, so with
  // duplicates the earliest entry is returned.
  for (const auto& plugin : plugins_)
    if (plugin->tag() == tag) return plugin;
  return nullptr;
}

void SPluginManager::each(const std::function<void(SPlugin&)>& fn) const {
  // The copy also shares ownership: a plugin removed by unLoadAllPlugins during the walk stays
  // alive and still gets the current event, while one added meanwhile gets only later ones.
  const std::vector<SPluginPtr> snapshot = plugins_;
  for (const auto& plugin : snapshot) fn(*plugin);
}

void SPluginManager::initialize() {
  // Nothing here remembers that the plugins were started, so a second call runs each plugin's
  // initialize again.
  each([](SPlugin& p) { p.initialize(); });
}

void SPluginManager::applicationDidFinishLaunchingWithOptions(
    ui::Application& app, const ui::ApplicationOptions& options) {
  each([&](SPlugin& p) { p.applicationDidFinishLaunchingWithOptions(app, options); });
}
void SPluginManager::applicationDidRegisterForRemoteNotificationsWithDeviceToken(
    ui::Application& app, const ns::Data& token) {
  each([&](SPlugin& p) {
    p.applicationDidRegisterForRemoteNotificationsWithDeviceToken(app, token);
  });
}
void SPluginManager::applicationDidReceiveRemoteNotification(ui::Application& app,
                                                             const ns::Value& userInfo) {
  each([&](SPlugin& p) { p.applicationDidReceiveRemoteNotification(app, userInfo); });
}
void SPluginManager::applicationDidReceiveRemoteNotification(
    ui::Application& app, const ns::Value& userInfo,
    const std::function<void(unsigned long)>& handler) {
  // Each plugin receives the same handler. The manager neither calls it nor tracks whether a
  // plugin did.
  each([&](SPlugin& p) { p.applicationDidReceiveRemoteNotification(app, userInfo, handler); });
}
void SPluginManager::applicationDidReceiveLocalNotification(ui::Application& app,
                                                            const ns::ObjectPtr& notification) {
  each([&](SPlugin& p) { p.applicationDidReceiveLocalNotification(app, notification); });
}
void SPluginManager::applicationWillResignActive(ui::Application& app) {
  each([&](SPlugin& p) { p.applicationWillResignActive(app); });
}
void SPluginManager::applicationDidEnterBackground(ui::Application& app) {
  each([&](SPlugin& p) { p.applicationDidEnterBackground(app); });
}
void SPluginManager::applicationWillEnterForeground(ui::Application& app) {
  each([&](SPlugin& p) { p.applicationWillEnterForeground(app); });
}
void SPluginManager::applicationDidBecomeActive(ui::Application& app) {
  each([&](SPlugin& p) { p.applicationDidBecomeActive(app); });
}
void SPluginManager::applicationWillTerminate(ui::Application& app) {
  each([&](SPlugin& p) { p.applicationWillTerminate(app); });
}
void SPluginManager::applicationOpenURL(ui::Application& app, const std::string& url,
                                        const std::string& sourceApplication,
                                        const ns::Value& annotation) {
  each([&](SPlugin& p) { p.applicationOpenURL(app, url, sourceApplication, annotation); });
}
void SPluginManager::applicationOpenURL(ui::Application& app, const std::string& url,
                                        const ui::ApplicationOptions& options) {
  each([&](SPlugin& p) { p.applicationOpenURL(app, url, options); });
}
