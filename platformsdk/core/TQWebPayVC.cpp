/*
 * Loads a payment page in a web view under a spinner and reports back to its owner. viewDidLoad
 * registers the observers, places the web view and starts the load, so url and isGFWXH5 must be
 * set before the view loads. Return to the app and the back action both end in cancelBtnClick.
 */
#include "platformsdk/core/TQWebPayVC.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PercentEncoding.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Screen.h"
#include "platformsdk/core/TQApi.h"

TQWebPayVC::~TQWebPayVC() {
  ns::NotificationCenter::defaultCenter()->removeObserver(this);
  ns::log("web销毁了");
}

void TQWebPayVC::viewDidLoad() {
  TQBaseVC::viewDidLoad();
  // The handlers hold the page weakly: a strong pointer kept by the notification centre would keep
  // the page alive, and the destructor that removes the observers would never run.
  std::weak_ptr<TQWebPayVC> weak = std::static_pointer_cast<TQWebPayVC>(shared_from_this());
  ns::NotificationCenter::defaultCenter()->addObserver(
      this, std::string(ui::ApplicationDidBecomeActiveNotification), nullptr,
      [weak](const ns::Notification&) {
        if (auto self = weak.lock()) self->cancelBtnClick();
      });
  // Leaving the app fires this before the become-active notice on return, so leftApp() is already
  // true when the owner's callback runs. Nothing sets the flag back.
  ns::NotificationCenter::defaultCenter()->addObserver(
      this, std::string(ui::ApplicationWillResignActiveNotification), nullptr,
      [weak](const ns::Notification&) {
        if (auto self = weak.lock()) self->leftApp_ = true;
      });
  view()->setBackgroundColor(ui::Color::whiteColor());
  auto web = webView();
  web->setFrame(view()->bounds());
  web->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
  web->setBackgroundColor(ui::Color::whiteColor());
  web->setDelegate(std::static_pointer_cast<TQWebPayVC>(shared_from_this()));
  view()->addSubview(web);
  loadUrl();
}

std::shared_ptr<wk::LegacyWebView> TQWebPayVC::webView() {
  if (!webView_) webView_ = std::make_shared<wk::LegacyWebView>(cg::RectZero);
  return webView_;
}

std::shared_ptr<ui::ActivityIndicatorView> TQWebPayVC::avi() {
  if (!avi_) {
    avi_ = std::make_shared<ui::ActivityIndicatorView>();
    avi_->setColor(ui::Color::colorWithRed(1, 0, 0, 1));
    // On a 390 by 844 screen the origin is (145, 342): centred across, with its middle at 392, 30
    // points above the screen's.
    cg::Rect screen = ui::Screen::mainScreen()->bounds();
    avi_->setFrame({{screen.size.width / 2 - 50, screen.size.height / 2 - 80}, {100, 100}});
  }
  return avi_;
}

ns::UrlRequest TQWebPayVC::pageRequest() const {
  if (!isGFWXH5) return ns::UrlRequest::requestWithURL(url);
  ns::UrlRequest request(
      ns::Url::URLWithString(ns::percentEncode(url, ns::AllowedCharacters::urlLegal())),
      ns::UrlRequestCachePolicy::UseProtocolCachePolicy, 60);
  request.setHTTPMethod("GET");
  request.setValue(TQApi::refererScheme(), "Referer");
  return request;
}

void TQWebPayVC::loadUrl() {
  // Added after the web view, so the spinner lies on top of it.
  view()->addSubview(avi());
  avi()->startAnimating();
  webView()->loadRequest(pageRequest());
}

void TQWebPayVC::cancelBtnClick() {
  if (webViewCallBack) webViewCallBack(std::static_pointer_cast<TQWebPayVC>(shared_from_this()));
}

void TQWebPayVC::webViewDidStartLoad(wk::LegacyWebView&) { ns::log("开始加载"); }
void TQWebPayVC::webViewDidFinishLoad(wk::LegacyWebView&) {
  if (avi_) avi_->stopAnimating();
}
void TQWebPayVC::webViewDidFailLoadWithError(wk::LegacyWebView&, const ns::ErrorPtr&) {
  ns::log("加载失败");
}
