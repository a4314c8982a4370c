// Shows one web address full screen (agreement texts, the account-deletion page) in the window
// manager's extra window; answers the page's script panels with alerts. For a landscape game it
// turns the interface to portrait while it shows. Main thread only. Not the game page.
#pragma once

#include <memory>
#include <string>

#include "platform/uikit/ViewController.h"
#include "platform/webkit/WebView.h"
#include "platform/webkit/WebViewDelegates.h"

class ZUWebViewController : public ui::ViewController,
                            public wk::NavigationDelegate,
                            public wk::UIDelegate {
 public:
  std::string className() const override { return "ZUWebViewController"; }

  const std::string& url() const { return url_; }
  void setUrl(std::string url) { url_ = std::move(url); }
  // Made (and the address loaded) on first access.
  const std::shared_ptr<wk::WebView>& webView();

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  bool shouldAutorotate() const override { return true; }
  unsigned supportedInterfaceOrientations() const override;
  void setInterfaceOrientation(long orientation);

  void webViewDidStartProvisionalNavigation(wk::WebView&, const wk::NavigationPtr&) override;
  void webViewDidCommitNavigation(wk::WebView&, const wk::NavigationPtr&) override;
  void webViewDidFinishNavigation(wk::WebView&, const wk::NavigationPtr&) override;
  void webViewDidFailProvisionalNavigation(wk::WebView&, const wk::NavigationPtr&,
                                           const ns::ErrorPtr& error) override;
  void webViewDecidePolicyForNavigationAction(wk::WebView&, const wk::NavigationAction&,
                                              wk::NavigationActionDecisionHandler decision) override;
  void webViewDecidePolicyForNavigationResponse(wk::WebView&, const wk::NavigationResponse& response,
                                                wk::NavigationResponseDecisionHandler decision) override;

  void webViewRunJavaScriptAlertPanelWithMessage(wk::WebView&, const std::string& message,
                                                 const wk::FrameInfo&,
                                                 std::function<void()> completion) override;
  void webViewRunJavaScriptConfirmPanelWithMessage(wk::WebView&, const std::string& message,
                                                   const wk::FrameInfo&,
                                                   std::function<void(bool)> completion) override;
  void webViewRunJavaScriptTextInputPanelWithPrompt(
      wk::WebView&, const std::string& prompt, const std::optional<std::string>& defaultText,
      const wk::FrameInfo&, std::function<void(std::optional<std::string>)> completion) override;

 private:
  std::string url_;
  std::shared_ptr<wk::WebView> webView_;
};
