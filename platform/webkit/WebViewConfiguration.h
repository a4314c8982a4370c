// The settings a web view is made with: preferences, the user content controller, and the stored
// presentation options. A configuration may be shared by several views; each view reads it once,
// when it is created. Not live settings: changing it later does not touch existing views.
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/webkit/UserContentController.h"

namespace wk {

class Preferences : public ns::Object {
 public:
  std::string className() const override { return "WKPreferences"; }

  bool javaScriptEnabled = true;
  bool javaScriptCanOpenWindowsAutomatically = false;
  double minimumFontSize = 0;
};

enum class SelectionGranularity { Dynamic = 0, Character = 1 };

class WebViewConfiguration : public ns::Object {
 public:
  std::string className() const override { return "WKWebViewConfiguration"; }

  SelectionGranularity selectionGranularity = SelectionGranularity::Dynamic;  // stored
  bool allowsInlineMediaPlayback = false;
  // Appended to the engine's user agent when neither the view nor the defaults name one.
  std::string applicationNameForUserAgent;
  std::shared_ptr<Preferences> preferences = std::make_shared<Preferences>();
  std::shared_ptr<UserContentController> userContentController =
      std::make_shared<UserContentController>();
};

}  // namespace wk
