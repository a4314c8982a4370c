#include "gamesdk/ZUH5ActivityWebViewController.h"

#include <algorithm>

#include "gamesdk/DAZIVPlatform.h"
#include "gamesdk/SHUD.h"
#include "gamesdk/SLog.h"
#include "gamesdk/SUtils.h"
#include "gamesdk/SWindowManager.h"
#include "gamesdk/WeakWebViewScriptMessageDelegate.h"
#include "gamesdk/ZUScriptPanels.h"
#include "platform/foundation/Describe.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Json.h"
#include "platform/net/UrlError.h"
#include "platform/net/UrlResponse.h"
#include "platform/uikit/AlertController.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/TextField.h"
#include "platform/webkit/WebViewConfiguration.h"

void SUtils::openH5ActivityWebView(const std::string& url) {
  auto controller = std::make_shared<ZUH5ActivityWebViewController>();
  controller->setUrl(url);
  controller->setRemoveWindowBlock([] { SWindowManager::getInstance()->removeTopWindow(); });
  SWindowManager::getInstance()->setH5ActivityWebViewController(controller);
}

const std::shared_ptr<wk::WebView>& ZUH5ActivityWebViewController::webView() {
  if (webView_) return webView_;
  auto self = std::static_pointer_cast<ZUH5ActivityWebViewController>(shared_from_this());
  auto configuration = std::make_shared<wk::WebViewConfiguration>();
  configuration->selectionGranularity = wk::SelectionGranularity::Dynamic;
  configuration->allowsInlineMediaPlayback = true;
  configuration->preferences->javaScriptEnabled = true;
  configuration->preferences->javaScriptCanOpenWindowsAutomatically = true;
  // The content controller keeps its handlers strongly: the go-between keeps this controller
  // out of that chain.
  auto weakHandler = std::make_shared<WeakWebViewScriptMessageDelegate>(
      std::static_pointer_cast<wk::ScriptMessageHandler>(self));
  configuration->userContentController->addScriptMessageHandler(weakHandler, "SJsToClient");
  configuration->userContentController->addScriptMessageHandler(weakHandler, "SClientToJs");
  cg::Rect screen = ui::Screen::mainScreen()->bounds();
  webView_ = std::make_shared<wk::WebView>(cg::Rect{{0, 0}, screen.size}, configuration);
  webView_->setUIDelegate(std::static_pointer_cast<wk::UIDelegate>(self));
  webView_->setNavigationDelegate(std::static_pointer_cast<wk::NavigationDelegate>(self));
  webView_->allowsBackForwardNavigationGestures = true;
  auto request = ns::UrlRequest::requestWithURL(url_);
  if (request.URL()) {
    webView_->loadRequest(request);
  } else {
    SLog(ns::format("activity page: the address does not parse: %@", url_));
    closeAfterFailure();
  }
  return webView_;
}

void ZUH5ActivityWebViewController::closeAfterFailure() {
  // Later, so the window is never removed while it is being shown; and only while this page is
  // still the one shown (a newer page may have replaced it).
  std::weak_ptr<ZUH5ActivityWebViewController> weak =
      std::static_pointer_cast<ZUH5ActivityWebViewController>(shared_from_this());
  ns::dispatchMain([weak] {
    auto self = weak.lock();
    if (!self || !self->isViewLoaded() || !self->view()->window()) return;
    if (self->removeWindowBlock_) self->removeWindowBlock_();
    SHUD::showErrorWithStatus(kLoadFailedMessage);
  });
}

void ZUH5ActivityWebViewController::showBackButton() {
  if (backButton_ || !isViewLoaded() || !view()->window()) return;
  SLog(ns::format("activity page: no bridge call from %@, offering the way back", url_));
  backButton_ = std::make_shared<ui::Button>();
  backButton_->setTitle(std::string("返回游戏"), ui::ControlStateNormal);
  backButton_->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
  backButton_->titleLabel()->setFont(ui::Font::systemFontOfSize(15));
  // Dark enough for the white title over any page.
  backButton_->setBackgroundColor(ui::Color::colorWithWhite(0, 0.7));
  backButton_->layer()->cornerRadius = 22;
  backButton_->layer()->masksToBounds = true;
  std::weak_ptr<ZUH5ActivityWebViewController> weak =
      std::static_pointer_cast<ZUH5ActivityWebViewController>(shared_from_this());
  backButton_->addTarget(
      nullptr,
      [weak](ui::Control&) {
        auto self = weak.lock();
        if (self && self->removeWindowBlock_) self->removeWindowBlock_();
      },
      ui::ControlEventTouchUpInside);
  view()->addSubview(backButton_);
  layoutBackButton();
}

void ZUH5ActivityWebViewController::layoutBackButton() {
  if (!backButton_) return;
  // Top left inside the safe area, where the game SDK's other pages have their back item.
  const cg::EdgeInsets safe = view()->safeAreaInsets();
  const double width = std::max(88.0, backButton_->sizeThatFits({0, 0}).width + 28);
  backButton_->setFrame(cg::RectMake(safe.left + 12, safe.top + 8, width, 44));
}

void ZUH5ActivityWebViewController::viewDidLayoutSubviews() {
  ui::ViewController::viewDidLayoutSubviews();
  layoutBackButton();
}

bool ZUH5ActivityWebViewController::isLoadFailure(const ns::ErrorPtr& error) {
  if (!error) return false;
  // A load that gave way to another one (a new navigation, a download) is not a failure.
  if (error->domain() == ns::URLErrorDomain && error->code() == ns::kUrlErrorCancelled)
    return false;
  constexpr long kFrameLoadInterrupted = 102;
  if (error->domain() == "WebKitErrorDomain" && error->code() == kFrameLoadInterrupted)
    return false;
  return true;
}

void ZUH5ActivityWebViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  view()->setBackgroundColor(ui::Color::colorWithWhite(0, 0.5));
  webView()->setBackgroundColor(ui::Color::clearColor());
  webView()->setOpaque(false);
  view()->addSubview(webView());
  // A working page talks to the bridge when the player acts; one that has not within this time
  // (garbage, an error text, a load that hangs) may have no way back of its own.
  std::weak_ptr<ZUH5ActivityWebViewController> weak =
      std::static_pointer_cast<ZUH5ActivityWebViewController>(shared_from_this());
  ns::dispatchMainAfter(ns::fromSeconds(kBridgeWaitSeconds), [weak] {
    auto self = weak.lock();
    if (self && !self->bridgeHeard_) self->showBackButton();
  });
}

void ZUH5ActivityWebViewController::webViewDidStartProvisionalNavigation(wk::WebView&,
                                                                         const wk::NavigationPtr&) {
  SDebugLog("webview didStartProvisionalNavigation");
}

void ZUH5ActivityWebViewController::webViewDidCommitNavigation(wk::WebView&,
                                                               const wk::NavigationPtr&) {
  SDebugLog("webview didCommitNavigation");
}

void ZUH5ActivityWebViewController::webViewDidFinishNavigation(wk::WebView& web,
                                                               const wk::NavigationPtr&) {
  SDebugLog("webview didFinishNavigation");
  // The engine refuses some addresses (ports it blocks) without an error and shows a blank page.
  auto shown = web.URL();
  if ((!shown || shown->absoluteString() == "about:blank") && url_ != "about:blank") {
    SLog(ns::format("activity page: the web engine did not show %@", url_));
    closeAfterFailure();
  }
}

void ZUH5ActivityWebViewController::webViewDidFailProvisionalNavigation(wk::WebView&,
                                                                        const wk::NavigationPtr&,
                                                                        const ns::ErrorPtr& error) {
  SDebugLog(ns::format("webview didFailProvisionalNavigation error=%@", error));
  // The page has no close control of its own: a page that cannot load gives the game back.
  if (isLoadFailure(error)) closeAfterFailure();
}

void ZUH5ActivityWebViewController::webViewDidFailNavigation(wk::WebView&, const wk::NavigationPtr&,
                                                             const ns::ErrorPtr& error) {
  SDebugLog(ns::format("webview didFailNavigation error=%@", error));
  if (isLoadFailure(error)) closeAfterFailure();
}

void ZUH5ActivityWebViewController::webViewDecidePolicyForNavigationAction(
    wk::WebView&, const wk::NavigationAction&, wk::NavigationActionDecisionHandler decision) {
  SDebugLog("webview decidePolicyForNavigationAction");
  decision(wk::NavigationActionPolicy::Allow);
}

void ZUH5ActivityWebViewController::webViewDecidePolicyForNavigationResponse(
    wk::WebView&, const wk::NavigationResponse& response,
    wk::NavigationResponseDecisionHandler decision) {
  std::string address;
  if (response.response) address = response.response->URL().absoluteString();
  SDebugLog(ns::format("webview decidePolicyForNavigationResponse: %@", address));
  // A server error page would stay over the game with no way back.
  auto http = std::dynamic_pointer_cast<ns::HttpUrlResponse>(response.response);
  const bool failed = response.forMainFrame && http && http->statusCode() >= 400;
  decision(failed ? wk::NavigationResponsePolicy::Cancel : wk::NavigationResponsePolicy::Allow);
  if (failed) {
    SLog(ns::format("activity page: the server answered %d for %@", http->statusCode(), address));
    closeAfterFailure();
  }
}

void ZUH5ActivityWebViewController::webViewWebContentProcessDidTerminate(wk::WebView&) {
  SDebugLog("webViewWebContentProcessDidTerminate");
  // Not reloaded: what is left is an empty page that can no longer close itself.
  showBackButton();
}

void ZUH5ActivityWebViewController::webViewRunJavaScriptAlertPanelWithMessage(
    wk::WebView&, const std::string& message, const wk::FrameInfo&,
    std::function<void()> completion) {
  ZUScriptPanels::presentAlert(*this, message, std::move(completion));
}

void ZUH5ActivityWebViewController::webViewRunJavaScriptConfirmPanelWithMessage(
    wk::WebView&, const std::string& message, const wk::FrameInfo&,
    std::function<void(bool)> completion) {
  ZUScriptPanels::presentConfirm(*this, message, std::move(completion));
}

void ZUH5ActivityWebViewController::webViewRunJavaScriptTextInputPanelWithPrompt(
    wk::WebView&, const std::string& prompt, const std::optional<std::string>& defaultText,
    const wk::FrameInfo&, std::function<void(std::optional<std::string>)> completion) {
  ZUScriptPanels::presentTextInput(*this, prompt, defaultText, std::move(completion));
}

ns::Dictionary ZUH5ActivityWebViewController::payParams(const ns::Value& param) {
  ns::Dictionary out;
  const ns::Dictionary* given = param.asDictionary();
  if (!given) return out;
  for (const auto& [key, value] : *given) {
    if (key == "extendInfo" && (value.isDictionary() || value.isArray()))
      out.setObject(key, SUtils::getJsonStringFromDictionary(value));
    else
      out.setObject(key, ns::describe(value));
  }
  return out;
}

void ZUH5ActivityWebViewController::userContentControllerDidReceiveScriptMessage(
    const std::shared_ptr<wk::UserContentController>&, const wk::ScriptMessage& message) {
  SLog(ns::format("-------%@", message.body));
  const std::string* body = message.body.asString();
  if (!body || body->empty()) return;
  ns::Value json = ns::JSONSerialization::JSONObjectWithData(std::string_view(*body));
  if (!json.isDictionary() || message.name != "SJsToClient") return;
  bridgeHeard_ = true;
  const ns::Value& action = json["action"];
  if (action == ns::Value("backGame")) {
    if (removeWindowBlock_) removeWindowBlock_();
  } else if (action == ns::Value("pay")) {
    ns::Dictionary params = payParams(json["param"]);
    SUtils::runOnMainQueueWithoutDeadlocking(
        [params] { DAZIVPlatform::getInstance()->doPay(params); });
  }
}
