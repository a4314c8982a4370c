/*
 * Builds the two listener scripts for the cashier page and reads the bridge script from the
 * bundle, keeping the first successful read for the process.
 */
#include "paylane/pay/PaylaneJSBridge.h"

#include <fstream>
#include <sstream>

#include "platform/foundation/Bundle.h"

namespace PaylaneJSBridge {

std::string hasListenerScript(const char* name) {
  return std::string("window.PaylaneJSBridge.hasListener('") + name + "');";
}

std::string callListenerScript(const char* name) {
  return std::string("window.PaylaneJSBridge.callListener('") + name + "');";
}

}  // namespace PaylaneJSBridge

std::optional<std::string> loadBridgeScript(const std::string& bundleName) {
  static std::optional<std::string> cached;  // for the process; touched on the main thread only
  if (cached) return cached;
  // The name must be one plain folder name, so the path built below stays inside the main bundle.
  if (bundleName.empty() || bundleName.find('/') != std::string::npos || bundleName == "." ||
      bundleName == "..") {
    return std::nullopt;
  }
  auto bundle = ns::Bundle::mainBundle();
  if (!bundle) return std::nullopt;
  std::ifstream in(bundle->bundlePath() + "/" + bundleName + "/bridge.js", std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  // Reached only after a complete read, so a partial text is never kept.
  cached = text.str();
  return cached;
}
