/*
 * Logs a script message's name, body and frame URL, then passes the message to a weakly held
 * delegate.
 */
#include "app/ZUWeakScriptMessageDelegate.h"

#include "gamesdk/SLog.h"
#include "platform/foundation/Format.h"

void ZUWeakScriptMessageDelegate::userContentControllerDidReceiveScriptMessage(
    const std::shared_ptr<wk::UserContentController>& controller,
    const wk::ScriptMessage& message) {
  std::string frame = message.frameInfo.request.URL() ? message.frameInfo.request.URL()->absoluteString() : "";
  SDebugLog(ns::format("name=%@\nbody=%@\nframeInfo=%@\n", message.name, message.body,
                       frame));
  // The locked pointer keeps the delegate alive for the whole call, even if its last other owner
  // lets go.
  if (auto delegate = zuScriptDelegate.lock())
    delegate->userContentControllerDidReceiveScriptMessage(controller, message);
}
