// A game SDK server activity page (discount gifts, points store, activity mall) full screen on a
// dimmed background in the window manager's extra window. Its small bridge lets the page close
// itself ("backGame") and start a payment ("pay"); nothing is sent back to the page. The page has
// no close control of ours, so a page that does not work must not keep the player from the game:
// one that cannot be loaded (no address, a network failure, a server error status) closes its
// window and says so; one that has not used the bridge within kBridgeWaitSeconds of opening (an
// error text, garbage, a page still loading), or whose web content ended, gets a "返回游戏" button.
// Main thread only. Not the game page and not the plain in-app page.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/uikit/Button.h"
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
  void viewDidLayoutSubviews() override;

  // How long a page may go without a bridge call before the player is offered the way back.
  static constexpr double kBridgeWaitSeconds = 10;
  // The failure message after a page that could not be shown has closed.
  static constexpr const char* kLoadFailedMessage = "活动页面加载失败，请稍后再试";
  // "返回游戏", shown once when the page does not seem to work; nullptr until then.
  const std::shared_ptr<ui::Button>& backButton() const { return backButton_; }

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
  // Closes the page's window (later, on the main queue) when it is still shown, with a message.
  void closeAfterFailure();
  static bool isLoadFailure(const ns::ErrorPtr& error);
  // Adds the "返回游戏" button (once) while the page is shown.
  void showBackButton();
  void layoutBackButton();

  std::string url_;
  std::function<void()> removeWindowBlock_;
  std::shared_ptr<wk::WebView> webView_;
  bool bridgeHeard_ = false;
  std::shared_ptr<ui::Button> backButton_;
};
