#include "paylane/pay/MQPWebService.h"

#include "paylane/pay/MQPWebVC.h"
#include "paylane/pay/PaylaneSDK.h"
#include "paylane/pay/ui/MMPTools.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Window.h"
#include "platform/webkit/LegacyWebView.h"

namespace {

constexpr const char* kSuffixMark = "PaylaneSDK(";

std::string infoText(const ns::Value& info, const char* key) {
  const std::string* text = info.objectForKey(key).asString();
  return text ? *text : std::string();
}

void registerUserAgent(const std::string& agent) {
  ns::UserDefaults::standardUserDefaults()->registerDefaults(
      ns::Dictionary{{"UserAgent", ns::Value(agent)}});
}

}  // namespace

MQPWebService::MQPWebService(std::string bundleName, std::string sdkVersion)
    : bundleName_(std::move(bundleName)), sdkVersion_(std::move(sdkVersion)) {}

MQPWebService::~MQPWebService() { cleanAndRecovery(); }

bool MQPWebService::openWithUrl(const std::string& url, const std::string& method,
                                const std::optional<std::string>& title, long h5mode) {
  changeSDKUA();
  if (!naviVC_) {
    // A new open: its own payment, also when it cannot show.
    activity_ = false;
    walletHandOff_ = false;
    pagesActed_ = false;
  }
  auto page = MQPWebVC::create(std::static_pointer_cast<MQPWebService>(shared_from_this()));
  if (!page->openWithUrl(url, method, title, h5mode)) {
    resumeSDKUA();
    return false;
  }
  if (naviVC_) {
    naviVC_->pushViewController(page, true);
    return true;
  }
  ++openId_;
  if (!maskView_) {
    maskView_ = ui::make<ui::View>(page->view()->frame());
    maskView_->setBackgroundColor(ui::Color::clearColor());
  }
  if (!maskView_->superview()) {
    if (auto window = MMPTools::keyWindow()) window->addSubview(maskView_);
  }
  naviVC_ = std::make_shared<ui::NavigationController>(page);
  naviVC_->navigationBar()->backgroundImage =
      MMPTools::imageWithColor(ui::Color::colorWithWhite(1, 0.96), cg::Size{1, 1});
  auto naviView = naviVC_->view();
  if (auto window = MMPTools::keyWindow()) {
    cg::Rect frame = window->frame();
    naviView->setFrame({{0, frame.size.height}, frame.size});
    window->addSubview(naviView);
    ui::View::animateWithDuration(kSlideDuration, [naviView, frame] { naviView->setFrame(frame); });
  }
  auto app = ui::Application::sharedApplication();
  statusBarHidden_ = app->isStatusBarHidden();
  if (!statusBarHidden_) {
    statusBarStyle_ = app->statusBarStyle();
    app->setStatusBarStyle(0);
  }
  if (h5mode == 1) naviVC_->setNavigationBarHidden(true);
  closing_ = false;
  return true;
}

ns::Value MQPWebService::unknownOutcomeParams() {
  return ns::Dictionary{{"memo", ns::Value(PaylaneSDK::kUnknownMemo)},
                        {"result", ns::Value("")},
                        {"resultStatus", ns::Value("4000")},
                        {PaylaneSDK::kOutcomeKey, ns::Value(PaylaneSDK::kOutcomeUnknown)}};
}

void MQPWebService::noteActivity() {
  // The pages run until the close has ended: what happens on them while it slides away counts.
  if (!naviVC_) return;
  activity_ = true;
  pagesActed_ = true;
}

void MQPWebService::noteWalletHandOff() {
  if (!naviVC_ || closing_) return;
  activity_ = true;
  walletHandOff_ = true;
}

bool MQPWebService::settleActivity() {
  // The pages' views heard the player as the input came, so the record is whole.
  return activity_;
}

void MQPWebService::closeWithResult(const ns::Value& params) {
  close(params, params.isDictionary());
}

void MQPWebService::closeWithLoadFailure(const ns::Value& params) { close(params, false); }

void MQPWebService::close(const ns::Value& paramsIn, bool pageAnswer) {
  if (naviVC_ && closing_ && closeParams_ && pageAnswer && !closeIsPages_) {
    // The page answered while the close slides away, before its delegate heard anything: the
    // provider's word (it may have paid) wins over a close that carried none.
    ns::log("Paylane cashier: the page answered while its cashier closes: its answer is the close's");
    closeParams_ = paramsIn;
    closeIsPages_ = true;
    return;
  }
  // Once per open: a second exit (a late page event, a second bridge command) is dropped.
  if (!naviVC_ || closing_) {
    ns::log("Paylane cashier: a close after the cashier ended: dropped");
    return;
  }
  ns::Value params = paramsIn;
  // No answer of the page's own (the player left, the page went off the list): once something
  // happened on a page, its requests may have paid, so the outcome is unknown, not cancelled.
  if (!params.isDictionary() && settleActivity()) {
    ns::log(
        "Paylane cashier: closed without an answer after activity on its pages: outcome unknown");
    params = unknownOutcomeParams();
  }
  closing_ = true;
  closeParams_ = params;
  closeIsPages_ = pageAnswer;
  auto naviView = naviVC_->view();
  auto self = std::static_pointer_cast<MQPWebService>(shared_from_this());
  const unsigned open = openId_;
  ui::View::animateWithDuration(
      kSlideDuration,
      [naviView] {
        cg::Rect f = naviView->frame();
        naviView->setFrame({{f.origin.x, f.size.height}, f.size});
      },
      [self, open](bool) { self->finishClose(open); });
}

void MQPWebService::finishClose(unsigned open) {
  if (open != openId_ || !closing_ || !closeParams_) return;
  ns::Value params = std::move(*closeParams_);
  closeParams_.reset();
  // A close without the page's answer, after something happened on its pages while it slid away
  // (the player's input, a navigation or a bridge call of the page): that may have paid.
  if (!closeIsPages_ && settleActivity() && !params.isEqual(unknownOutcomeParams())) {
    ns::log("Paylane cashier: activity on its pages while it closed: outcome unknown");
    params = unknownOutcomeParams();
  }
  onServiceClosed(params);
}

void MQPWebService::closeNow() {
  if (!naviVC_) return;
  if (!closing_) closeWithResult(ns::Value());
  finishClose(openId_);
}

void MQPWebService::dismiss() {
  if (!naviVC_) return;
  closing_ = false;
  closeParams_.reset();
  cleanAndRecovery();
}

void MQPWebService::onServiceClosed(const ns::Value& params) {
  if (!closing_) return;
  cleanAndRecovery();
  closing_ = false;
  if (auto d = delegate()) d->webServiceCloseWithParams(*this, params);
}

void MQPWebService::cleanAndRecovery() {
  if (naviVC_) {
    // Only an open saved the style; a service that never showed leaves the app's style alone.
    if (!statusBarHidden_) ui::Application::sharedApplication()->setStatusBarStyle(statusBarStyle_);
    if (auto v = naviVC_->viewIfLoaded()) v->removeFromSuperview();
    naviVC_.reset();
  }
  if (maskView_) {
    maskView_->removeFromSuperview();
    maskView_.reset();
  }
  resumeSDKUA();
}

std::shared_ptr<MQPWebVC> MQPWebService::currentWebVC() const {
  if (!naviVC_) return nullptr;
  return std::dynamic_pointer_cast<MQPWebVC>(naviVC_->topViewController());
}

void MQPWebService::back() {
  if (auto page = currentWebVC()) {
    page->back();
  } else {
    onServiceBack();
  }
}

void MQPWebService::onServiceBack() {
  if (!naviVC_ || naviVC_->viewControllers().size() < 2) {
    closeWithResult(ns::Value());
  } else {
    naviVC_->popViewControllerAnimated(true);
  }
}

void MQPWebService::refresh() {
  if (auto page = currentWebVC()) page->refresh();
}

void MQPWebService::setTitle(const std::string& title) {
  if (auto page = currentWebVC()) page->setTitle(title);
}

void MQPWebService::setToolbarHidden(bool hidden) {
  if (auto page = currentWebVC()) hidden ? page->hideToolbar() : page->showToolbar();
}

void MQPWebService::setBackButtonHidden(bool hidden) {
  if (auto page = currentWebVC()) page->showBackButton(!hidden);
}

void MQPWebService::setRefreshButtonHidden(bool hidden) {
  if (auto page = currentWebVC()) page->showRefreshButton(!hidden);
}

std::string MQPWebService::stringByEvaluatingJavaScriptFromString(const std::string& script) {
  if (auto page = currentWebVC(); page && page->webView()) {
    return page->webView()->stringByEvaluatingJavaScriptFromString(script);
  }
  auto fresh = std::make_shared<wk::LegacyWebView>(cg::Rect{0, 0, 1, 1});
  return fresh->stringByEvaluatingJavaScriptFromString(script);
}

void MQPWebService::changeSDKUA() {
  // What a fresh web view would answer for navigator.userAgent, known without making one: the
  // engine need not start a web process at every open and push.
  userAgent_ = wk::LegacyWebView::freshUserAgent();
  if (userAgent_.empty() || userAgent_.find(kSuffixMark) != std::string::npos) return;
  const ns::Value& info = ns::Bundle::mainBundle()->infoDictionary();
  std::string identifier = infoText(info, "CFBundleIdentifier");
  std::string version = infoText(info, "CFBundleShortVersionString");
  if (version.empty()) version = infoText(info, "CFBundleVersion");
  registerUserAgent(ns::format("%@ PaylaneSDK(%@/%@/%@)", ns::Value(userAgent_),
                               ns::Value(identifier), ns::Value(version), ns::Value(sdkVersion_)));
}

void MQPWebService::resumeSDKUA() {
  if (userAgent_.empty()) return;
  std::size_t mark = userAgent_.find(kSuffixMark);
  if (mark != std::string::npos) {
    userAgent_ = userAgent_.substr(0, mark > 0 && userAgent_[mark - 1] == ' ' ? mark - 1 : mark);
  }
  registerUserAgent(userAgent_);
}
