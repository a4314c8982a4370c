// Stands between the web view's user content controller, which holds its handlers strongly, and
// the game page controller, so that the page's handler registration does not keep the controller
// alive. Forwards every message to the delegate while it lives.
#pragma once

#include <memory>

#include "platform/foundation/Object.h"
#include "platform/webkit/UserContentController.h"

class ZUWeakScriptMessageDelegate : public ns::Object, public wk::ScriptMessageHandler {
 public:
  // initWithDelegate:
  explicit ZUWeakScriptMessageDelegate(const std::shared_ptr<wk::ScriptMessageHandler>& delegate)
      : zuScriptDelegate(delegate) {}
  std::string className() const override { return "ZUWeakScriptMessageDelegate"; }

  void userContentControllerDidReceiveScriptMessage(
      const std::shared_ptr<wk::UserContentController>& controller,
      const wk::ScriptMessage& message) override;

  std::weak_ptr<wk::ScriptMessageHandler> zuScriptDelegate;
};
