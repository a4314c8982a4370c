// A payment page in a web view, pushed by the checkout (WeChat web pay) and the user centre's
// top-ups. It reports to its owner through `webViewCallBack` whenever the application becomes
// active again and when the user taps back; it never pops itself, the owner decides. It tells
// whether the app was left while it showed (the payment handed to another app).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/webkit/LegacyWebView.h"
#include "platformsdk/uikit/TQBaseVC.h"

class TQWebPayVC : public TQBaseVC, public wk::LegacyWebViewDelegate {
 public:
  using CallBack = std::function<void(const std::shared_ptr<TQWebPayVC>& page)>;

  // The page starts below the navigation bar, so that its top is not hidden under it.
  TQWebPayVC() { extendsLayoutUnderTopBar = false; }
  ~TQWebPayVC() override;
  std::string className() const override { return "TQWebPayVC"; }

  void viewDidLoad() override;
  void popAction() override { cancelBtnClick(); }
  bool shouldAutorotate() const override { return false; }
  ui::InterfaceOrientation preferredInterfaceOrientationForPresentation() const override {
    return ui::InterfaceOrientation::Portrait;
  }

  void loadUrl();
  void cancelBtnClick();
  // The request the page loads: for WeChat the percent-escaped address with the platform's
  // Referer; otherwise the address as it is.
  ns::UrlRequest pageRequest() const;

  std::shared_ptr<wk::LegacyWebView> webView();
  std::shared_ptr<ui::ActivityIndicatorView> avi();

  bool webViewShouldStartLoadWithRequest(wk::LegacyWebView&, const ns::UrlRequest&,
                                         wk::WebViewNavigationType) override {
    return true;
  }
  void webViewDidStartLoad(wk::LegacyWebView&) override;
  void webViewDidFinishLoad(wk::LegacyWebView&) override;
  void webViewDidFailLoadWithError(wk::LegacyWebView&, const ns::ErrorPtr&) override;

  std::string url;
  bool isGFWXH5 = false;
  CallBack webViewCallBack;
  // Whether the application resigned active while the page showed: the player left for another
  // app (WeChat, which the page opens to pay).
  bool leftApp() const { return leftApp_; }

 private:
  bool leftApp_ = false;
  std::shared_ptr<wk::LegacyWebView> webView_;
  std::shared_ptr<ui::ActivityIndicatorView> avi_;
};
