/*
 * Builds a small web panel with a back button, a title and a button that opens the address outside
 * the app, and registers it under a nib name. The owner sets the title and address and lays the
 * panel over another view; going back only removes it, so the owner can use it again. Page loads
 * are filtered by the delegate method before they start.
 */
#include "platformsdk/core/TQLoginWebView.h"

#include <mutex>

#include "platform/foundation/Log.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Nib.h"
#include "platformsdk/core/TQLoginNibParts.h"
#include "platformsdk/core/TQSuWebVC.h"
#include "platformsdk/uikit/NSString+URLEncode.h"

void TQLoginWebView::registerNib() {
  static std::once_flag once;
  std::call_once(once, [] {
    ui::Nib::registerNib("TQLoginWebView", [](const std::shared_ptr<ns::Object>&) {
      using namespace TQLoginNibParts;
      auto v = std::make_shared<TQLoginWebView>(cg::Rect{0, 0, 300, 310});
      v->setBackgroundColor(ui::Color::whiteColor());
      auto back = textButton(*v, {0, 0, 50, 40}, "返回");
      onTap<TQLoginWebView>(back, v, [](TQLoginWebView& w, ui::Control&) { w.goBack(); });
      v->titleL = label(*v, {50, 0, 200, 40}, "", 16);
      v->titleL->setTextAlignment(ui::TextAlignment::Center);
      v->moreBtn = textButton(*v, {250, 0, 50, 40}, "更多");
      onTap<TQLoginWebView>(v->moreBtn, v,
                            [](TQLoginWebView& w, ui::Control&) { w.doMoreBtnClick(); });
      v->webView = std::make_shared<wk::LegacyWebView>(cg::Rect{0, 40, 300, 270});
      v->addSubview(v->webView);
      // Set while the panel is being built, so even the first setUrl passes through
      // webViewShouldStartLoadWithRequest.
      v->webView->setDelegate(std::static_pointer_cast<TQLoginWebView>(v->self()));
      return std::vector<std::shared_ptr<ns::Object>>{v};
    });
  });
}

void TQLoginWebView::awakeFromNib() { webView->setOpaque(false); }

void TQLoginWebView::setName(const std::string& name) {
  name_ = name;
  titleL->setText(name);
}

void TQLoginWebView::setUrl(const std::string& url) {
  url_ = url;
  webView->loadRequest(ns::UrlRequest::requestWithURL(url));
}

// Only false acts: the nib makes the button visible, and true leaves it as it is.
void TQLoginWebView::setIsShowMore(bool show) {
  isShowMore_ = show;
  if (!show) moreBtn->setHidden(true);
}

void TQLoginWebView::goBack() {
  // The parent may hold the last reference to the panel; this one delays its destruction until the
  // method returns.
  auto keep = self();  // runs inside the back button's action
  removeFromSuperview();
}

void TQLoginWebView::doMoreBtnClick() {
  // Opens the address given to setUrl, not the page the player has since browsed to, and does
  // nothing when that text is not a URL.
  if (URLEncode::isURL(url_)) ui::Application::sharedApplication()->openURL(url_);
}

bool TQLoginWebView::webViewShouldStartLoadWithRequest(wk::LegacyWebView&, const ns::UrlRequest& request,
                                                       wk::WebViewNavigationType) {
  // The reward page's address comes from the server: only a web page loads.
  return TQSuWebVC::isWebPage(request);
}

void TQLoginWebView::webViewDidStartLoad(wk::LegacyWebView&) { ns::log("开始加载"); }

void TQLoginWebView::webViewDidFailLoadWithError(wk::LegacyWebView&, const ns::ErrorPtr&) {
  ns::log("加载失败");
}
