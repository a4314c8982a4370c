// The cashier page's script bridge on the native side: the text of "bridge.js" from the SDK's
// resource bundle (read once per process, evaluated after every page load) and the scripts the
// cashier evaluates to reach the page's listeners. The page-to-native direction is the
// "paylanejsbridge://" navigations that MQPWebVC decides. Main thread only.
#pragma once

#include <optional>
#include <string>

namespace PaylaneJSBridge {

inline constexpr const char* kScheme = "paylanejsbridge";
inline constexpr const char* kPageFinished = "h5PageFinished";
inline constexpr const char* kBackAction = "h5BackAction";

// "window.PaylaneJSBridge.hasListener('<name>');" and the matching callListener script; the
// names are our own constants, never page text.
std::string hasListenerScript(const char* name);
std::string callListenerScript(const char* name);

}  // namespace PaylaneJSBridge

// The text of "bridge.js" in the folder `bundleName` of the main bundle, or nullopt when it cannot
// be read. Only a successful read is kept; a failed one is tried again on the next call.
std::optional<std::string> loadBridgeScript(const std::string& bundleName);
