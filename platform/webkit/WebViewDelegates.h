// What the modern web view tells its owner: the navigation steps with their policy decisions,
// and the script panels (alert, confirm, prompt). Every decision and panel completion must be
// called exactly once, now or later; a second call throws, and one dropped without a call gives
// the cautious answer (cancel, NO, no text) so the page never hangs. Methods left as they are
// allow every navigation and answer panels as an absent delegate would.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/net/UrlRequest.h"
#include "platform/net/UrlResponse.h"
#include "platform/webkit/UserContentController.h"

namespace wk {

class WebView;

// One load the view performs, from its start to its finish or failure.
class Navigation : public ns::Object {
 public:
  std::string className() const override { return "WKNavigation"; }
};
using NavigationPtr = std::shared_ptr<Navigation>;

enum class NavigationType {
  LinkActivated = 0,
  FormSubmitted = 1,
  BackForward = 2,
  Reload = 3,
  FormResubmitted = 4,
  Other = -1,
};

struct NavigationAction {
  ns::UrlRequest request;
  NavigationType navigationType = NavigationType::Other;
  std::optional<FrameInfo> targetFrame;  // none: a new window was asked for
  FrameInfo sourceFrame;
};

struct NavigationResponse {
  std::shared_ptr<ns::UrlResponse> response;
  bool forMainFrame = true;
  bool canShowMIMEType = true;
};

enum class NavigationActionPolicy { Cancel = 0, Allow = 1 };
enum class NavigationResponsePolicy { Cancel = 0, Allow = 1 };

using NavigationActionDecisionHandler = std::function<void(NavigationActionPolicy)>;
using NavigationResponseDecisionHandler = std::function<void(NavigationResponsePolicy)>;

class NavigationDelegate {
 public:
  virtual ~NavigationDelegate() = default;

  virtual void webViewDecidePolicyForNavigationAction(WebView& webView,
                                                      const NavigationAction& action,
                                                      NavigationActionDecisionHandler decisionHandler) {
    (void)webView, (void)action;
    decisionHandler(NavigationActionPolicy::Allow);
  }
  virtual void webViewDidStartProvisionalNavigation(WebView& webView, const NavigationPtr& navigation) {
    (void)webView, (void)navigation;
  }
  virtual void webViewDidReceiveServerRedirectForProvisionalNavigation(WebView& webView,
                                                                       const NavigationPtr& navigation) {
    (void)webView, (void)navigation;
  }
  virtual void webViewDidFailProvisionalNavigation(WebView& webView, const NavigationPtr& navigation,
                                                   const ns::ErrorPtr& error) {
    (void)webView, (void)navigation, (void)error;
  }
  virtual void webViewDecidePolicyForNavigationResponse(
      WebView& webView, const NavigationResponse& response,
      NavigationResponseDecisionHandler decisionHandler) {
    (void)webView, (void)response;
    decisionHandler(NavigationResponsePolicy::Allow);
  }
  virtual void webViewDidCommitNavigation(WebView& webView, const NavigationPtr& navigation) {
    (void)webView, (void)navigation;
  }
  virtual void webViewDidFinishNavigation(WebView& webView, const NavigationPtr& navigation) {
    (void)webView, (void)navigation;
  }
  virtual void webViewDidFailNavigation(WebView& webView, const NavigationPtr& navigation,
                                        const ns::ErrorPtr& error) {
    (void)webView, (void)navigation, (void)error;
  }
  virtual void webViewWebContentProcessDidTerminate(WebView& webView) { (void)webView; }
};

class UIDelegate {
 public:
  virtual ~UIDelegate() = default;

  virtual void webViewRunJavaScriptAlertPanelWithMessage(WebView& webView, const std::string& message,
                                                         const FrameInfo& frame,
                                                         std::function<void()> completionHandler) {
    (void)webView, (void)message, (void)frame;
    completionHandler();
  }
  virtual void webViewRunJavaScriptConfirmPanelWithMessage(
      WebView& webView, const std::string& message, const FrameInfo& frame,
      std::function<void(bool)> completionHandler) {
    (void)webView, (void)message, (void)frame;
    completionHandler(false);
  }
  virtual void webViewRunJavaScriptTextInputPanelWithPrompt(
      WebView& webView, const std::string& prompt, const std::optional<std::string>& defaultText,
      const FrameInfo& frame, std::function<void(std::optional<std::string>)> completionHandler) {
    (void)webView, (void)prompt, (void)defaultText, (void)frame;
    completionHandler(std::nullopt);
  }
};

}  // namespace wk
