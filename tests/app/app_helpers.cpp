/*
 * Gives the app suites a plugin that turns calls into comparable text and a page fixture that
 * drives the real page controller over a loopback server. A test posts through the page's script,
 * the controller's bridge passes the message to the plugin, and answers come back into window.got,
 * which is read out as JSON. Plugins, network provider, page address and platform callback are
 * shared by the process, so construction installs them in order and destruction resets the
 * plugins, provider and callback.
 */
#include "app_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "app/ZUReachability.h"
#include "gamesdk/DAZIVPlatform.h"
#include "gamesdk/SDataCenter.h"
#include "gamesdk/SPluginManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/NetworkReachability.h"
#include "platform/uikit/Window.h"

namespace apptest {

// The bridge's login check follows this answer: an empty value means logged out, so a test
// switches state by setting logined alone.
ns::Value RecordingPlatform::getUser() {
  if (!logined) return ns::Value();
  return ns::Value(ns::Dictionary{{"uid", "7"}});
}

// offMain stays true once set; one call off the main thread marks the whole recording.
void RecordingPlatform::record(const std::string& call) {
  if (!ns::isMainThread()) offMain = true;
  calls.push_back(call);
}

void RecordingPlatform::record(const std::string& name, const ns::Value& params) {
  record(name + " " + ns::JSONSerialization::stringWithJSONObject(params).value_or("?"));
}

ScopedPlatform::ScopedPlatform() : plugin_(std::make_shared<RecordingPlatform>()) {
  auto manager = SPluginManager::getInstance();
  // Read before setPlugins replaces the list, or there would be nothing to restore.
  previous_ = manager->plugins();
  manager->setPlugins({plugin_});
}

ScopedPlatform::~ScopedPlatform() { SPluginManager::getInstance()->setPlugins(previous_); }

const char* GamePageFixture::pageHtml() {
  return "<!doctype html><meta charset='utf-8'><body><script>"
         "window.got = [];"
         "window.SClientToJs = (text) => { window.got.push(String(text)); };"
         "window.send = (name, body) => window.webkit.messageHandlers[name].postMessage(body);"
         "</script></body>";
}

// The provider and page address must be in place before the controller exists, because loading its
// view starts the fetch. The provider's lambda holds its own reference to the flags, so it does
// not depend on the fixture's lifetime.
GamePageFixture::GamePageFixture(std::uint32_t initialFlags)
    : flags(std::make_shared<std::atomic<std::uint32_t>>(initialFlags)) {
  sc::NetworkReachability::setProviderForTesting(
      [flags = flags](const sc::NetworkReachability&) { return flags->load(); });
  server.route("GET", ZUGameWebViewController::kGamePagePath,
               testkit::Reply::text(pageHtml(), "text/html; charset=utf-8"));
  ZUGameWebViewController::setGamePageAddress(server.url(ZUGameWebViewController::kGamePagePath));
  ns::Bundle::setMainBundlePath(H5_RESOURCES_DIR);
  controller = std::make_shared<ZUGameWebViewController>();
  window = ui.showWindow();
  window->setRootViewController(controller);
  controller->loadViewIfNeeded();
  EXPECT_TRUE(web_driver.waitForLoad(web(), ZUGameWebViewController::kGamePagePath));
  // The ready call has an unquoted key and is not JSON, so it is matched as text. It takes index 0
  // of window.got, which is why tests count answers from 1.
  EXPECT_TRUE(web_driver.waitForScript(web(), "window.got.includes('{action:1}')"));
}

GamePageFixture::~GamePageFixture() {
  DAZIVPlatform::getInstance()->setCallback(nullptr);
  SDataCenter::getInstance()->setDebugEnabled(false);
  if (controller->zuvoReach()) controller->zuvoReach()->stopNotifier();
  sc::NetworkReachability::setProviderForTesting(nullptr);
  ns::RunLoop::main()->runUntilIdle();
}

// Both messages are posted by one script, so they arrive in order. A role name update reaches the
// plugin without a login, which makes it usable as a marker in either state. Work the first
// message delays, such as the login, is not waited for. Returns false on timeout.
bool GamePageFixture::postAndSettle(const std::string& name, const std::string& bodyScript) {
  const std::string marker = "onRoleNameUpdate <settled>";
  web_driver.evaluate(web(), "send('" + name + "', " + bodyScript + "); send('SJsToClient', "
                             "JSON.stringify({action: 'roleNameUpdate', param: {roleName: '<settled>'}})); 0");
  auto& calls = platform->calls;
  bool settled = ns::RunLoop::main()->runUntil(
      [&] { return std::find(calls.begin(), calls.end(), marker) != calls.end(); },
      web_driver.timeout());
  // The marker is taken out so that callers compare just the calls their own message caused.
  if (settled) calls.erase(std::find(calls.begin(), calls.end(), marker));
  return settled;
}

// An entry that is not text becomes "?", and a result that cannot be read as an array gives an
// empty list.
std::vector<std::string> GamePageFixture::received() {
  ns::Value list = web_driver.evaluate(web(), "JSON.stringify(window.got)");
  std::vector<std::string> out;
  if (const std::string* text = list.asString()) {
    ns::Value parsed = ns::JSONSerialization::JSONObjectWithData(*text);
    if (const ns::Array* items = parsed.asArray())
      for (const ns::Value& item : *items) out.push_back(item.asString() ? *item.asString() : "?");
  }
  return out;
}

bool GamePageFixture::waitForReceived(std::size_t count) {
  return web_driver.waitForScript(web(), "window.got.length >= " + std::to_string(count));
}

void GamePageFixture::setReachable(bool reachable) {
  setNetworkFlags(reachable ? std::uint32_t{sc::kReachabilityFlagsReachable} : 0u);
}

void GamePageFixture::setNetworkFlags(std::uint32_t value) {
  // Stored before the reevaluation, which asks the provider for the flags again.
  flags->store(value);
  sc::NetworkReachability::reevaluateAll();
  settleNetwork();
}

void GamePageFixture::settleNetwork() {
  // Reports go through the monitor's serial queue, whose blocks hop to main.
  if (auto monitor = controller->zuvoReach()) monitor->reachabilitySerialQueue()->sync([] {});
  // This has to follow the queue's sync: the reports drained there post the main-loop blocks that
  // run here.
  ns::RunLoop::main()->runUntilIdle();
}

// The fixture's own load counts, so one reload makes 2.
std::size_t GamePageFixture::pageLoads() {
  std::size_t loads = 0;
  for (const auto& request : server.requests())
    if (request.path == ZUGameWebViewController::kGamePagePath) ++loads;
  return loads;
}

void deliver(ZUGameWebViewController& controller, const std::string& name, const ns::Value& body) {
  wk::ScriptMessage message;
  message.name = name;
  message.body = body;
  controller.userContentControllerDidReceiveScriptMessage(
      controller.webView()->configuration()->userContentController, message);
}

}  // namespace apptest
