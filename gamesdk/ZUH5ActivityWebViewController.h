// A game SDK server activity page (discount gifts, points store, activity mall) full screen on a
// dimmed background in the window manager's extra window. Its small bridge lets the page close
// itself ("backGame") and start a payment ("pay"); nothing is sent back to the page. A page that
// cannot be loaded (no address, a network failure, a server error status) closes its window.
// Main thread only. Not the game page and not the plain in-app page.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/uikit/ViewController.h"
#include "platform/webkit/UserContentController.h"
#include "platform/webkit/WebView.h"
#include "platform/webkit/WebViewDelegates.h"

class ZUH5ActivityWebViewController : public ui::ViewController,
                                      public wk::NavigationDelegate,
                                      public wk::UIDelegate,
                                      public wk::ScriptMessageHandler {
 public:
  std::string className() const override { return "ZUH5ActivityWebViewController"; }

  const std::string& url() const { return url_; }
  void setUrl(std::string url) { url_ = std::move(url); }
  const std::function<void()>& removeWindowBlock() const { return removeWindowBlock_; }
  void setRemoveWindowBlock(std::function<void()> block) { removeWindowBlock_ = std::move(block); }

  // Made (and the address loaded) on first access.
  const std::shared_ptr<wk::WebView>& webView();

  void viewDidLoad() override;

  void webViewDidStartProvisionalNavigation(wk::WebView&, const wk::NavigationPtr&) override;
  void webViewDidCommitNavigation(wk::WebView&, const wk::NavigationPtr&) override;
  void webViewDidFinishNavigation(wk::WebView&, const wk::NavigationPtr&) override;
  void webViewDidFailProvisionalNavigation(wk::WebView&, const wk::NavigationPtr&,
                                           const ns::ErrorPtr& error) override;
  void webViewDidFailNavigation(wk::WebView&, const wk::NavigationPtr&,
                                const ns::ErrorPtr& error) override;
  void webViewDecidePolicyForNavigationAction(
      wk::WebView&, const wk::NavigationAction&,
      wk::NavigationActionDecisionHandler decision) override;
  void webViewDecidePolicyForNavigationResponse(
      wk::WebView&, const wk::NavigationResponse& response,
      wk::NavigationResponseDecisionHandler decision) override;
  void webViewWebContentProcessDidTerminate(wk::WebView&) override;
  void webViewRunJavaScriptAlertPanelWithMessage(wk::WebView&, const std::string& message,
                                                 const wk::FrameInfo&,
                                                 std::function<void()> completion) override;
  void webViewRunJavaScriptConfirmPanelWithMessage(wk::WebView&, const std::string& message,
                                                   const wk::FrameInfo&,
                                                   std::function<void(bool)> completion) override;
  void webViewRunJavaScriptTextInputPanelWithPrompt(
      wk::WebView&, const std::string& prompt, const std::optional<std::string>& defaultText,
      const wk::FrameInfo&, std::function<void(std::optional<std::string>)> completion) override;

  // The page's bridge.
  void userContentControllerDidReceiveScriptMessage(
      const std::shared_ptr<wk::UserContentController>& controller,
      const wk::ScriptMessage& message) override;

  // The payment dictionary made from a "pay" message's "param": every value as its "%@" text,
  // except that an object or array under "extendInfo" becomes compact JSON text.
  static ns::Dictionary payParams(const ns::Value& param);

 private:
  // Closes the page's window (later, on the main queue) when it is still shown.
  void closeAfterFailure();
  static bool isLoadFailure(const ns::ErrorPtr& error);

  std::string url_;
  std::function<void()> removeWindowBlock_;
  std::shared_ptr<wk::WebView> webView_;
};
