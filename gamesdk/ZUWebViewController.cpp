/*
 * Opens an address in a page controller that becomes the window manager's root. The web view is
 * made on first use, with this controller as its delegate, and starts loading at once. When the
 * app info's direction is 0, appearing turns the device to portrait and disappearing turns it
 * back, with a flag in SDataCenter kept in step. Navigation is logged and allowed throughout, and
 * script dialogs go to ZUScriptPanels.
 */
#include "gamesdk/ZUWebViewController.h"

#include "gamesdk/SDataCenter.h"
#include "gamesdk/SLog.h"
#include "gamesdk/SUtils.h"
#include "gamesdk/SWindowManager.h"
#include "gamesdk/ZUScriptPanels.h"
#include "platform/foundation/Format.h"
#include "platform/uikit/AlertController.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/Window.h"
#include "platform/webkit/WebViewConfiguration.h"

// The address is set before the controller is handed over, because showing it creates the web
// view, which reads the address just once. The controller must be owned by a shared_ptr, as
// webView() calls shared_from_this().
void SUtils::openWebView(const std::string& url, const std::string& title) {
  auto controller = std::make_shared<ZUWebViewController>();
  controller->setUrl(url);
  controller->setTitle(title);
  SWindowManager::getInstance()->setRootController(controller);
}

const std::shared_ptr<wk::WebView>& ZUWebViewController::webView() {
  if (webView_) return webView_;
  auto configuration = std::make_shared<wk::WebViewConfiguration>();
  configuration->selectionGranularity = wk::SelectionGranularity::Dynamic;
  configuration->allowsInlineMediaPlayback = true;
  configuration->preferences->javaScriptEnabled = true;
  configuration->preferences->javaScriptCanOpenWindowsAutomatically = true;
  cg::Rect screen = ui::Screen::mainScreen()->bounds();
  webView_ = std::make_shared<wk::WebView>(cg::Rect{{0, 0}, screen.size}, configuration);
  auto self = std::static_pointer_cast<ZUWebViewController>(shared_from_this());
  // Both delegates are set before the load starts, so that no early navigation callback or script
  // dialog is missed.
  webView_->setUIDelegate(std::static_pointer_cast<wk::UIDelegate>(self));
  webView_->setNavigationDelegate(std::static_pointer_cast<wk::NavigationDelegate>(self));
  webView_->allowsBackForwardNavigationGestures = true;
  webView_->loadRequest(ns::UrlRequest::requestWithURL(url_));
  return webView_;
}

void ZUWebViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  view()->addSubview(webView());
}

// Portrait whatever the direction is, which matches the turn requested in viewWillAppear().
unsigned ZUWebViewController::supportedInterfaceOrientations() const {
  return ui::InterfaceOrientationMaskPortrait;
}

// Acts on the device object, so the effect is not limited to this controller. The number is cast
// unchecked and must be a valid ui::DeviceOrientation; without a device nothing happens.
void ZUWebViewController::setInterfaceOrientation(long orientation) {
  if (auto device = ui::Device::currentDevice())
    device->setOrientation(static_cast<ui::DeviceOrientation>(orientation));
}

// Without app info, or with a direction other than 0, the orientation, the flag and the frames are
// left as they are.
void ZUWebViewController::viewWillAppear(bool animated) {
  ui::ViewController::viewWillAppear(animated);
  auto info = SDataCenter::getInstance()->appInfo();
  if (!info || info->direction() != 0) return;
  SDataCenter::getInstance()->setIsRotatePortrait(true);
  setInterfaceOrientation(1);
  // Read after the orientation request, since bounds taken before it could still have width and
  // height the other way round. The web view got its first frame from such earlier bounds, so it
  // is resized here too.
  cg::Rect screen = ui::Screen::mainScreen()->bounds();
  cg::Rect full{{0, 0}, screen.size};
  auto windows = ui::Application::sharedApplication()->windows();
  // The windows are ordered back to front, so the last one is the frontmost.
  if (!windows.empty()) windows.back()->setFrame(full);
  webView()->setFrame(full);
}

// Uses the same test as viewWillAppear(), so only a turn made there is undone. Change the two
// conditions together, or the flag and the device can be left in portrait after the page has gone.
void ZUWebViewController::viewWillDisappear(bool animated) {
  ui::ViewController::viewWillDisappear(animated);
  auto info = SDataCenter::getInstance()->appInfo();
  if (!info || info->direction() != 0) return;
  SDataCenter::getInstance()->setIsRotatePortrait(false);
  setInterfaceOrientation(3);
}

void ZUWebViewController::webViewDidStartProvisionalNavigation(wk::WebView&,
                                                               const wk::NavigationPtr&) {
  SDebugLog("webview didStartProvisionalNavigation");
}

void ZUWebViewController::webViewDidCommitNavigation(wk::WebView&, const wk::NavigationPtr&) {
  SDebugLog("webview didCommitNavigation");
}

void ZUWebViewController::webViewDidFinishNavigation(wk::WebView&, const wk::NavigationPtr&) {
  SDebugLog("webview didFinishNavigation");
}

// Only logs: the controller stays on screen after a failed load.
void ZUWebViewController::webViewDidFailProvisionalNavigation(wk::WebView&,
                                                              const wk::NavigationPtr&,
                                                              const ns::ErrorPtr& error) {
  SDebugLog(ns::format("webview didFailProvisionalNavigation error=%@", error));
}

// WebKit holds the navigation until the decision handler is called, and it must be called exactly
// once on every path; the response variant below has the same duty.
void ZUWebViewController::webViewDecidePolicyForNavigationAction(
    wk::WebView&, const wk::NavigationAction&, wk::NavigationActionDecisionHandler decision) {
  SDebugLog("webview decidePolicyForNavigationAction");
  decision(wk::NavigationActionPolicy::Allow);
}

void ZUWebViewController::webViewDecidePolicyForNavigationResponse(
    wk::WebView&, const wk::NavigationResponse& response,
    wk::NavigationResponseDecisionHandler decision) {
  std::string address;
  // The response may be null; the log line then has an empty address. The status code is not
  // looked at, so a server's error page is displayed like any other.
  if (response.response) address = response.response->URL().absoluteString();
  SDebugLog(ns::format("webview decidePolicyForNavigationResponse: %@", address));
  decision(wk::NavigationResponsePolicy::Allow);
}

// This and the next two methods present on this controller and pass the completion on; the panel's
// button answers the waiting script.
void ZUWebViewController::webViewRunJavaScriptAlertPanelWithMessage(
    wk::WebView&, const std::string& message, const wk::FrameInfo&,
    std::function<void()> completion) {
  ZUScriptPanels::presentAlert(*this, message, std::move(completion));
}

void ZUWebViewController::webViewRunJavaScriptConfirmPanelWithMessage(
    wk::WebView&, const std::string& message, const wk::FrameInfo&,
    std::function<void(bool)> completion) {
  ZUScriptPanels::presentConfirm(*this, message, std::move(completion));
}

void ZUWebViewController::webViewRunJavaScriptTextInputPanelWithPrompt(
    wk::WebView&, const std::string& prompt, const std::optional<std::string>& defaultText,
    const wk::FrameInfo&, std::function<void(std::optional<std::string>)> completion) {
  ZUScriptPanels::presentTextInput(*this, prompt, defaultText, std::move(completion));
}
