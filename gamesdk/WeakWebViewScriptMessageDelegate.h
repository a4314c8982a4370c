// The go-between that receives an activity page's script messages for its controller. The web
// view's content controller keeps its handlers strongly; this object keeps the controller only
// weakly, so the controller and its web view can go when their window closes.
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/webkit/UserContentController.h"

class WeakWebViewScriptMessageDelegate : public ns::Object, public wk::ScriptMessageHandler {
 public:
  // initWithDelegate:
  explicit WeakWebViewScriptMessageDelegate(std::weak_ptr<wk::ScriptMessageHandler> delegate)
      : scriptDelegate_(std::move(delegate)) {}
  std::string className() const override { return "WeakWebViewScriptMessageDelegate"; }

  std::shared_ptr<wk::ScriptMessageHandler> scriptDelegate() const {
    return scriptDelegate_.lock();
  }
  void setScriptDelegate(const std::shared_ptr<wk::ScriptMessageHandler>& d) {
    scriptDelegate_ = d;
  }

  // Passes the message on while the controller still exists.
  void userContentControllerDidReceiveScriptMessage(
      const std::shared_ptr<wk::UserContentController>& controller,
      const wk::ScriptMessage& message) override;

 private:
  std::weak_ptr<wk::ScriptMessageHandler> scriptDelegate_;
};
