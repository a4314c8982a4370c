// Small class-method helpers of the game SDK: images of the "SResources" bundle, the empty-text
// test, a one-button alert, dictionaries as JSON text, and the synchronous hop to the main thread.
// The page-opening helpers live with the pages they open.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace ns {
class Bundle;
}
namespace ui {
class Image;
}

class SUtils {
 public:
  // The "SResources" bundle inside the main bundle, or nullptr.
  static std::shared_ptr<ns::Bundle> resourcesBundle();
  // "<name>.png" of the "SResources" bundle, or nullptr when missing.
  static std::shared_ptr<ui::Image> imageFromBundle(const std::string& name);
  // YES for nil or the empty text; a value that is not a text counts as nil.
  static bool isNilOrEmptyString(const std::optional<std::string>& text);
  static bool isNilOrEmptyString(const ns::Value& value);
  // A system alert with the title and message and one cancel button "确定", shown at once.
  static void showAlert(const std::string& title, const std::string& message);
  // Compact JSON text of the dictionary; "{}" (and a log line) when it cannot be written.
  static std::string getJsonStringFromDictionary(const ns::Value& dictionary);
  // Opens a server-supplied address with the system's opener only when it is an http or https
  // address with a host; anything else (another app's scheme, a script, a file) is logged and
  // left alone. YES when it was handed to the opener.
  static bool openWebAddress(const std::string& url);
  // Runs the block now on the main thread, or waits for it there from any other thread.
  static void runOnMainQueueWithoutDeadlocking(const std::function<void()>& block);
  // A ZUWebViewController for the address with the title, shown in the window manager's extra
  // window (defined with the page, in ZUWebViewController.cpp).
  static void openWebView(const std::string& url, const std::string& title);
  // A ZUH5ActivityWebViewController for the address, shown bare in the window manager's extra
  // window and closed by the page itself (defined in ZUH5ActivityWebViewController.cpp).
  static void openH5ActivityWebView(const std::string& url);
};
