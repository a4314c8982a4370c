#include "gamesdk/WeakWebViewScriptMessageDelegate.h"

#include "gamesdk/SLog.h"
#include "platform/foundation/Format.h"

void WeakWebViewScriptMessageDelegate::userContentControllerDidReceiveScriptMessage(
    const std::shared_ptr<wk::UserContentController>& controller,
    const wk::ScriptMessage& message) {
  SDebugLog(ns::format("name=%@ body=%@ frameInfo={mainFrame=%d request=%@ origin=%@}",
                       message.name, message.body, message.frameInfo.mainFrame,
                       message.frameInfo.request.URL()
                           ? message.frameInfo.request.URL()->absoluteString()
                           : std::string(),
                       message.frameInfo.securityOrigin));
  if (auto delegate = scriptDelegate_.lock())
    delegate->userContentControllerDidReceiveScriptMessage(controller, message);
}
