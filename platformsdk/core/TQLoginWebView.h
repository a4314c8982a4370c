// A card-sized web page with a title bar and a back button, laid over the login card (the
// anti-addiction details, the real-name reward page); "more" opens the page in the system browser.
// Only web pages (http and https) load. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/View.h"
#include "platform/webkit/LegacyWebView.h"

class TQLoginWebView : public ui::View, public wk::LegacyWebViewDelegate {
 public:
  using ui::View::View;
  std::string className() const override { return "TQLoginWebView"; }
  static void registerNib();

  std::shared_ptr<wk::LegacyWebView> webView;
  std::shared_ptr<ui::Button> moreBtn;
  std::shared_ptr<ui::Label> titleL;

  void awakeFromNib() override;
  const std::string& name() const { return name_; }
  void setName(const std::string& name);
  const std::string& url() const { return url_; }
  // Keeps the text and loads it in the web view.
  void setUrl(const std::string& url);
  bool isShowMore() const { return isShowMore_; }
  void setIsShowMore(bool show);
  // Removes the page from its superview.
  void goBack();
  // Opens the page in the system browser when its address is a URL.
  void doMoreBtnClick();

  bool webViewShouldStartLoadWithRequest(wk::LegacyWebView&, const ns::UrlRequest& request,
                                         wk::WebViewNavigationType) override;
  void webViewDidStartLoad(wk::LegacyWebView&) override;
  void webViewDidFailLoadWithError(wk::LegacyWebView&, const ns::ErrorPtr&) override;

 private:
  std::string url_;
  std::string name_;
  bool isShowMore_ = true;
};
