#include "paylane/pay/MQPWebVC.h"

#include <algorithm>
#include <cctype>

#include "paylane/pay/MQPTrackManager.h"
#include "paylane/pay/MQPWebService.h"
#include "paylane/pay/PaylaneJSBridge.h"
#include "paylane/pay/ui/MMPTools.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/Describe.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PercentEncoding.h"
#include "platform/foundation/TextUtils.h"
#include "platform/net/UrlError.h"
#include "platform/net/UrlResponse.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/Window.h"

namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return text;
}

bool startsWith(const std::string& text, const std::string& prefix) {
  return text.rfind(prefix, 0) == 0;
}

// A page value read as text: anything but a text counts as absent.
std::optional<std::string> textOf(const ns::Value& value) {
  if (const std::string* text = value.asString()) return *text;
  return std::nullopt;
}

// A page value read as a switch: texts by the platform's rule, numbers and booleans by value;
// any other kind counts as absent.
std::optional<bool> switchOf(const ns::Value& value) {
  if (value.isString() || value.isNumber() || value.isBool()) return value.boolValue();
  return std::nullopt;
}

bool showFlag(const ns::Value& args) {
  if (auto bshow = switchOf(args.objectForKey("bshow"))) return *bshow;
  return switchOf(args.objectForKey("show")).value_or(false);
}

ns::Value closeParams(const char* memo, const char* status) {
  return ns::Dictionary{
      {"memo", ns::Value(memo)}, {"result", ns::Value("")}, {"resultStatus", ns::Value(status)}};
}

// Schemes the cashier handles itself (quit, bridge, dropped and wallet addresses) and blank pages:
// they carry no host to check against the white list.
bool hostChecked(const std::string& lowerScheme) {
  static const char* const own[] = {"sdklite",       "paylanejsbridge", "paylanemonitor",
                                    "paylanereport", "paylanebridge",   "hybrid",
                                    "paylane",       "paylanes",        "about"};
  for (const char* s : own) {
    if (lowerScheme == s) return false;
  }
  return !(lowerScheme.size() >= 8 &&
           lowerScheme.compare(lowerScheme.size() - 8, 8, "jsbridge") == 0);
}

// Only web pages load in the cashier: another scheme's address (a file, inline data, an app's
// own scheme) would show something no payment page is, or leave the player on a blank page.
bool isWebPage(const ns::Url& url) {
  const std::string scheme = lower(url.scheme());
  return scheme == "http" || scheme == "https";
}

std::string& quitPageURL() {
  static std::string url = "http://m.paylane.example/?action=h5quit";
  return url;
}

}  // namespace

std::string MQPWebVC::providerQuitPageURL() { return quitPageURL(); }
void MQPWebVC::setProviderQuitPageURL(const std::string& url) { quitPageURL() = url; }

std::shared_ptr<MQPWebVC> MQPWebVC::create(const std::shared_ptr<MQPWebService>& service) {
  auto page = std::make_shared<MQPWebVC>(service);
  std::weak_ptr<MQPWebVC> weak = page;
  page->orientationObserver_ = ns::NotificationCenter::defaultCenter()->addObserver(
      std::string(ui::ApplicationDidChangeStatusBarOrientationNotification), nullptr,
      [weak](const ns::Notification&) {
        ns::dispatchMainAfter(ns::fromSeconds(0.2), [weak] {
          if (auto page = weak.lock())
            page->rotateAccordingToStatusBarOrientationAndSupportedOrientations();
        });
      });
  return page;
}

MQPWebVC::MQPWebVC(const std::shared_ptr<MQPWebService>& service) : service_(service) {}

MQPWebVC::~MQPWebVC() {
  if (webView_) {
    webView_->setDelegate(nullptr);
    webView_->scrollView()->setDelegate(nullptr);
  }
  if (orientationObserver_)
    ns::NotificationCenter::defaultCenter()->removeObserver(orientationObserver_.get());
  // A page that goes while it loads would leave its line creeping for good: the running timer
  // keeps the line alive.
  if (progress_) progress_->clearTimer();
}

// ---- Set-up ----

bool MQPWebVC::openWithUrl(const std::string& url, const std::string& method,
                           const std::optional<std::string>& title, long h5mode) {
  (void)h5mode;
  setupNaviBar4VC("back", title.value_or(""), "refresh");
  auto root = view();
  root->setBackgroundColor(ui::Color::whiteColor());
  auto app = ui::Application::sharedApplication();
  int orientation = static_cast<int>(app->statusBarOrientation());
  cg::Rect frame = root->bounds();
  if (orientation != 0 && orientation != 4) {
    double s = app->statusBarHeight();
    frame = {{0, s},
             {root->bounds().size.width, root->bounds().size.height - s - safeAreaHeight()}};
  }
  webView_ = std::make_shared<wk::LegacyWebView>(frame);
  webView_->setDelegate(selfPtr());
  webView_->scrollView()->setDelegate(selfPtr());
  webView_->setBackgroundColor(ui::Color::whiteColor());
  webView_->setOpaque(false);
  // The view hears the player wherever on the page the input lands; no document of the page
  // can take that record away.
  std::weak_ptr<MQPWebVC> weak = selfPtr();
  webView_->addInputObserver([weak](wk::PageInput) {
    if (auto page = weak.lock()) page->notePlayerInput();
  });
  root->addSubview(webView_);

  if (url.empty()) return false;
  // An address that does not parse, or that is no web page, would load nothing and leave a blank
  // page: refused as well, so that the caller ends the payment.
  auto parsed = ns::Url::URLWithString(url);
  if (!parsed || !isWebPage(*parsed)) return false;
  urlReqest_ = ns::UrlRequest(parsed);
  if (!method.empty()) urlReqest_->setHTTPMethod(method);
  webView_->loadRequest(*urlReqest_);
  return true;
}

// ---- Navigation policy ----

bool MQPWebVC::webViewShouldStartLoadWithRequest(wk::LegacyWebView& webView,
                                                 const ns::UrlRequest& request,
                                                 wk::WebViewNavigationType navigationType) {
  return webViewShouldStartLoad(webView, request, navigationType, wk::NavigationFacts{});
}

bool MQPWebVC::webViewShouldStartLoad(wk::LegacyWebView&, const ns::UrlRequest& request,
                                      wk::WebViewNavigationType navigationType,
                                      const wk::NavigationFacts& facts) {
  const auto& url = request.URL();
  if (!url) return false;
  auto service = this->service();
  const std::string scheme = url->scheme();

  // The cashier's own loads (the first, the player's refresh and back) and the server's
  // redirects only show the order (a redirect of the page's own navigation follows one that
  // counted when it started). Any other navigation was the page's: one that sends (a form, any
  // POST, in the page or a frame) counts now; a plain one counts when it starts as the page's
  // new top page (webViewDidStartNavigation), since the engine does not say which frame asks, and a
  // frame's own GET (a help panel, an advertisement that rotates) is no activity.
  const bool own = facts.byEmbedder || facts.redirect;
  const bool sends = request.HTTPMethod() != "GET" ||
                     navigationType == wk::WebViewNavigationType::FormSubmitted ||
                     navigationType == wk::WebViewNavigationType::FormResubmitted;

  // 1. White list. The navigation stops here: an off-list page is never loaded, and the close
  // it caused is the only one. A page that leaves for it by itself may have paid first.
  if (service && !service->whiteHostList.empty() && hostChecked(lower(scheme))) {
    const std::string host = url->host();
    const auto& list = service->whiteHostList;
    if (std::find(list.begin(), list.end(), host) == list.end()) {
      ns::Array hosts;
      for (const auto& h : list) hosts.push_back(ns::Value(h));
      onWebErr("webloaderr(unknowHost(" + host + "))",
               "host(" + host + ") not in [" + ns::describe(ns::Value(hosts)) + "]");
      if (!own) service->noteActivity();
      onExitWithResult(ns::Value());
      return false;
    }
  }
  // 2 and 3. Quit addresses and the return page.
  if (onH5PayHandler(*url)) return false;
  // 4. The page's script bridge.
  if (service && service->shouldLoadJSBridge && scheme == PaylaneJSBridge::kScheme) {
    onJSBridgeHandler(*url);
    return false;
  }
  // 5. Dropped schemes.
  if (scheme == "paylanemonitor" || scheme == "paylanereport" || scheme == "paylanebridge" ||
      scheme == "hybrid") {
    return false;
  }
  // 6. Other bridges are refused; wallet addresses go to the system.
  const std::string text = lower(url->absoluteString());
  if (text.find("ayjsbridge://") != std::string::npos) return false;
  if (startsWith(text, "paylane://") || startsWith(text, "paylanes://")) {
    // Only the cashier now open hands its order over: one closing or closed has told its outcome
    // already, and the wallet must not pay what the app called a cancel or a refusal.
    auto navi = navigationController();
    if (!service || !navi || navi != service->naviVC() || service->isClosing()) {
      ns::log("Paylane cashier: a wallet link from a cashier that has ended: dropped");
      return false;
    }
    // The wallet has the payment now and may pay it; it answers through the app's return URL,
    // or the page, if at all.
    if (ui::Application::sharedApplication()->openURL(url->absoluteString()))
      service->noteWalletHandOff();
    return false;
  }
  if (!isWebPage(*url)) return false;
  if (!own && sends && service) service->noteActivity();
  pendingUrl_ = url->absoluteString();
  return true;
}

bool MQPWebVC::onH5PayHandler(const ns::Url& url) {
  const std::string text = url.absoluteString();
  if (startsWith(text, "sdklite://")) {
    ns::Value params;
    if (url.host() == "h5quit" && url.query() && !url.query()->empty())
      params = resultDicWithQuery(url.query());
    onExitWithResult(params);
    return true;
  }
  if (text == providerQuitPageURL()) {
    onExitWithResult(closeParams("session超时或者界面加载异常，用户点击退出", "6001"));
    return true;
  }
  auto service = this->service();
  if (service && service->paramsStr && !service->paramsStr->empty() &&
      startsWith(lower(text), lower(*service->paramsStr))) {
    ns::Value params;
    if (url.query() && !url.query()->empty()) params = resultDicWithQuery(url.query());
    onExitWithResult(params);
    return true;
  }
  return false;
}

// ---- Query parsers ----

ns::Value MQPWebVC::resultDicWithQuery(const std::optional<std::string>& query) {
  ns::Dictionary out;
  if (!query) return out;
  for (const auto& piece : ns::text::componentsSeparatedBy(*query, "&")) {
    auto parts = ns::text::componentsSeparatedBy(piece, "=");
    if (parts.size() == 2) out.setObject(parts[0], ns::Value(parts[1]));
  }
  return out;
}

ns::Value MQPWebVC::dictionaryFromString(const std::optional<std::string>& query) {
  if (!query || query->size() <= 1) return ns::Value();
  ns::Dictionary out;
  for (const auto& piece : ns::text::componentsSeparatedBy(*query, "&")) {
    std::size_t eq = piece.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == piece.size()) continue;
    auto value = ns::percentDecode(std::string_view(piece).substr(eq + 1));
    if (!value) continue;
    out.setObject(piece.substr(0, eq), ns::Value(*value));
  }
  return out;
}

std::string MQPWebVC::subStrInStr(const std::string& text, const std::string& start,
                                  const std::string& end) {
  std::string out = text;
  if (!start.empty()) {
    std::size_t at = out.find(start);
    if (at != std::string::npos) out = out.substr(at + start.size());
  }
  if (!end.empty()) {
    std::size_t at = out.find(end);
    if (at != std::string::npos) out = out.substr(0, at);
  }
  return out;
}

ns::Value MQPWebVC::resultFromExitArgument(const ns::Value& result) {
  auto text = textOf(result);
  if (!text || text->empty()) return ns::Value();
  auto bytes = ns::base64::decode(*text);
  if (!bytes) return ns::Value();
  ns::Value json = ns::JSONSerialization::JSONObjectWithData(*bytes);
  auto name = json.isDictionary() ? textOf(json.objectForKey("name")) : std::nullopt;
  if (!name) return ns::Value();
  ns::Value params;
  for (const auto& command : ns::text::componentsSeparatedBy(*name, ";")) {
    if (!startsWith(command, "loc:setResult")) continue;
    auto pieces = ns::text::componentsSeparatedBy(command, "'");
    if (pieces.size() < 5 || pieces[3].empty()) continue;
    params = ns::Dictionary{{"memo", ns::Value(pieces[1])},
                            {"result", ns::Value(pieces.size() >= 7 ? pieces[5] : std::string())},
                            {"resultStatus", ns::Value(pieces[3])}};
  }
  return params;
}

// ---- Bridge ----

void MQPWebVC::onJSBridgeHandler(const ns::Url& url) {
  bridgeCalled_ = true;  // a page that speaks the bridge is a cashier, with its own way out
  const std::string command = url.host();
  // A page that talks runs a cashier's script, which may pay without a tap; its way out (its
  // exit, which carries its answer, or its back) is not something it did.
  const std::string func =
      command == "callNativeFunc" ? subStrInStr(url.query().value_or(""), "func=", "&cbId=") : "";
  const bool wayOut = command == "onExit" || command == "onBack" || func == "exit" || func == "back";
  if (!wayOut) {
    if (auto service = this->service()) service->noteActivity();
  }
  ns::Value args = dictionaryFromString(url.query());
  if (command == "onBack") {
    back();
  } else if (command == "onRefresh") {
    refresh();
  } else if (command == "setTitle") {
    if (auto title = textOf(args.objectForKey("title"))) setTitle(*title);
  } else if (command == "onExit") {
    onExitWithResult(resultFromExitArgument(args.objectForKey("result")));
  } else if (command == "showBackButton") {
    showBackButton(showFlag(args));
  } else if (command == "onLoadJs") {
    loadJSBridge();
  } else if (command == "callNativeFunc") {
    onCallNativeFunc(url.query().value_or(""));
  }
}

void MQPWebVC::onCallNativeFunc(const std::string& query) {
  if (query.empty()) return;
  const std::string func = subStrInStr(query, "func=", "&cbId=");
  const std::string dataText = subStrInStr(query, "&data=", "");
  ns::Value data;
  if (!dataText.empty()) {
    if (auto decoded = ns::percentDecode(dataText)) {
      ns::Value json = ns::JSONSerialization::JSONObjectWithData(*decoded);
      if (json.isDictionary()) data = json;
    }
  }
  if (func == "back") {
    back();
  } else if (func == "refresh") {
    refresh();
  } else if (func == "title") {
    if (auto title = textOf(data.objectForKey("title"))) setTitle(*title);
  } else if (func == "exit") {
    onExitWithResult(resultFromExitArgument(data.objectForKey("result")));
  } else if (func == "backButton") {
    showBackButton(showFlag(data));
  } else if (func == "refreshButton") {
    showRefreshButton(showFlag(data));
  } else if (func == "action") {
    onAction(data);
  } else if (func == "pushWindow") {
    pushWnd(data);
  }
}

void MQPWebVC::onAction(const ns::Value& data) {
  auto service = this->service();
  if (!service) return;
  if (auto d = service->delegate()) d->webServiceOnJSAction(*service, data);
}

void MQPWebVC::pushWnd(const ns::Value& data) {
  auto service = this->service();
  auto url = textOf(data.objectForKey("url"));
  if (!service || !url || url->empty()) return;
  // A pushed page is a web page: "javascript:", "file:" or "data:" would run script or read files.
  auto parsed = ns::Url::URLWithString(*url);
  std::string scheme = parsed ? lower(parsed->scheme()) : "";
  if (scheme != "http" && scheme != "https") return;
  service->openWithUrl(*url, textOf(data.objectForKey("method")).value_or(""),
                       textOf(data.objectForKey("title")), 0);
}

void MQPWebVC::loadJSBridge() {
  auto service = this->service();
  if (!service || !webView_) return;
  if (auto script = loadBridgeScript(service->bundleName()))
    webView_->stringByEvaluatingJavaScriptFromString(*script);
}

// ---- Page events ----

void MQPWebVC::webViewDidStartNavigation(wk::LegacyWebView&, const wk::NavigationFacts& facts) {
  auto navi = navigationController();
  const bool barHidden = navi && navi->isNavigationBarHidden();
  if (barHidden) showToolbar();
  if (!progress_) {
    progress_ = MQPWebProgress::create();
    if (barHidden) {
      if (toolbar_) toolbar_->addSubview(progress_);
    } else if (navi) {
      navi->navigationBar()->addSubview(progress_);
    }
  }
  double y = barHidden || !navi ? 0 : navi->navigationBar()->frame().size.height;
  progress_->setFrame({{0, y}, {MMPTools::screenRect().size.width, 2}});
  progress_->startProgress();
  showRefreshButton(false);
  if (!facts.byEmbedder) {
    // A new top page the cashier did not ask for (a frame's load starts none): the page moved
    // itself, whenever it did, also while the cashier's own load went on.
    if (auto service = this->service()) service->noteActivity();
  }
  startLoadTimer();
}

void MQPWebVC::webViewDidFinishLoad(wk::LegacyWebView& webView) {
  if (auto error = unreadablePageError(webView)) {
    webViewDidFailLoadWithError(webView, error);
    return;
  }
  loading_ = false;
  // A page busy in its own script, or showing a dialog, when it finished still gets what follows
  // once it answers: its paid answer needs the bridge.
  whenPageAnswers([](MQPWebVC& page) {
    if (!page.titleLabel_ || !page.titleLabel_->text().empty()) return;
    std::string title = page.webView_->stringByEvaluatingJavaScriptFromString("document.title");
    if (!title.empty()) page.setTitle(title);
  });
  if (progress_) progress_->stopProgress();
  showRefreshButton(true);
  auto navi = navigationController();
  if (navi && navi->isNavigationBarHidden()) {
    // Once a page was found without a way out, the toolbar stays for whatever it shows next.
    if (!wayOutShown_) hideToolbar();
    startWayOutTimer();
  }
  auto service = this->service();
  if (service && service->shouldLoadJSBridge) {
    whenPageAnswers([](MQPWebVC& page) {
      page.loadJSBridge();
      auto& view = *page.webView_;
      ns::Value answer(view.stringByEvaluatingJavaScriptFromString(
          PaylaneJSBridge::hasListenerScript(PaylaneJSBridge::kPageFinished)));
      if (answer.boolValue()) {
        view.stringByEvaluatingJavaScriptFromString(
            PaylaneJSBridge::callListenerScript(PaylaneJSBridge::kPageFinished));
      }
    });
  }
}

void MQPWebVC::whenPageAnswers(std::function<void(MQPWebVC&)> step) {
  if (!webView_) return;
  std::weak_ptr<MQPWebVC> weak = selfPtr();
  webView_->whenPageAnswers([weak, generation = loadGeneration_, step = std::move(step)] {
    auto page = weak.lock();
    if (page && page->webView_ && page->loadGeneration_ == generation) step(*page);
  });
}

void MQPWebVC::webViewDidFailLoadWithError(wk::LegacyWebView&, const ns::ErrorPtr& error) {
  if (!error) return;
  if (swallowCancel_ && error->code() == ns::kUrlErrorCancelled) {
    swallowCancel_ = false;  // our own stop after the time-out, already reported as such
    return;
  }
  loading_ = false;
  if (progress_) progress_->stopProgress();
  showRefreshButton(true);
  onWebErr(ns::format("webloaderr(loadFail(%ld))", error->code()), ns::failingURLString(*error));
  onH5PayWithError(error);
}

ns::ErrorPtr MQPWebVC::unreadablePageError(wk::LegacyWebView& webView) {
  const auto& response = webView.response();
  std::string address;
  if (response) {
    address = response->URL().absoluteString();
  } else if (const auto& shown = webView.request().URL()) {
    address = shown->absoluteString();
  }
  if (auto http = std::dynamic_pointer_cast<const ns::HttpUrlResponse>(response);
      http && http->statusCode() >= 400) {
    return ns::makeUrlError(ns::kUrlErrorBadServerResponse, address);
  }
  // What the engine made of the answer: binary data or plain text is no cashier page. No answer
  // (the page did not say in time) is no evidence either way.
  const std::string type = webView.stringByEvaluatingJavaScriptFromString("document.contentType");
  if (!type.empty() && type != "text/html" && type != "application/xhtml+xml")
    return ns::makeUrlError(ns::kUrlErrorCannotDecodeContentData, address);
  return nullptr;
}

void MQPWebVC::onH5PayWithError(const ns::ErrorPtr& error) {
  auto service = this->service();
  if (!error || !service) return;
  const std::string text = ns::failingURLString(*error);
  if (!startsWith(text, "http://") && !startsWith(text, "https://")) return;
  const bool returnPageSet = service->paramsStr && !service->paramsStr->empty();
  if (returnPageSet && startsWith(text, *service->paramsStr)) return;
  if (error->code() == ns::kUrlErrorCancelled) return;
  // Without the return page the page stays, with its refresh; leaving it says what happened.
  if (!returnPageSet) return;
  // Until something happened on the cashier, its loads only showed the order, whatever kept this
  // one from loading: another try of the same order is fine. After that the payment may have
  // been made, even if this load itself never reached the provider.
  endCashier(service->settleActivity() ? MQPWebService::unknownOutcomeParams()
                                       : closeParams("web加载失败", "6002"),
             false);
}

void MQPWebVC::startLoadTimer() {
  const unsigned generation = ++loadGeneration_;
  loading_ = true;
  swallowCancel_ = false;
  std::weak_ptr<MQPWebVC> weak = selfPtr();
  ns::dispatchMainAfter(ns::fromSeconds(kLoadTimeout), [weak, generation] {
    if (auto page = weak.lock()) page->loadTimedOut(generation);
  });
}

void MQPWebVC::startWayOutTimer() {
  const unsigned generation = ++wayOutGeneration_;
  bridgeCalled_ = false;
  std::weak_ptr<MQPWebVC> weak = selfPtr();
  ns::dispatchMainAfter(ns::fromSeconds(kWayOutDelay), [weak, generation] {
    if (auto page = weak.lock()) page->offerWayOut(generation);
  });
}

void MQPWebVC::offerWayOut(unsigned generation) {
  if (generation != wayOutGeneration_ || bridgeCalled_ || wayOutShown_) return;
  auto service = this->service();
  auto navi = navigationController();
  // Only the page in front of a cashier that is still open and still has no bar.
  if (!service || !navi || navi != service->naviVC() || service->isClosing() ||
      !navi->isNavigationBarHidden() || navi->topViewController().get() != this) {
    return;
  }
  wayOutShown_ = true;
  // The player must always have a way out, also from a page reached after the cashier talked
  // (leaving it then is unknown, as any close after activity is).
  ns::log("Paylane cashier: the page made no bridge call after it loaded: its toolbar is shown");
  showToolbar();
}

void MQPWebVC::loadTimedOut(unsigned generation) {
  if (generation != loadGeneration_ || !loading_ || !webView_) return;
  loading_ = false;
  swallowCancel_ = true;
  webView_->stopLoading();
  std::string failing = pendingUrl_;
  if (failing.empty() && urlReqest_ && urlReqest_->URL())
    failing = urlReqest_->URL()->absoluteString();
  auto error = ns::makeUrlError(ns::kUrlErrorTimedOut, failing);
  if (progress_) progress_->stopProgress();
  showRefreshButton(true);
  onWebErr(ns::format("webloaderr(loadFail(%ld))", error->code()), failing);
  onH5PayWithError(error);
}

// ---- Scrolling and back ----

void MQPWebVC::scrollViewWillBeginDecelerating(ui::ScrollView&) { isScrolling_ = true; }

void MQPWebVC::scrollViewDidEndDecelerating(ui::ScrollView&) {
  isScrolling_ = false;
  if (isEnding_) {
    isEnding_ = false;
    performBack();
  }
}

void MQPWebVC::doClickNaviLeftAction() {
  if (isScrolling_) {
    isEnding_ = true;
    return;
  }
  performBack();
}

void MQPWebVC::doClickNaviRightAction() { refresh(); }

void MQPWebVC::performBack() {
  auto service = this->service();
  if (!service || !service->shouldLoadJSBridge || !webView_) {
    back();
    return;
  }
  ns::Value answer(webView_->stringByEvaluatingJavaScriptFromString(
      PaylaneJSBridge::hasListenerScript(PaylaneJSBridge::kBackAction)));
  if (answer.boolValue()) {
    webView_->stringByEvaluatingJavaScriptFromString(
        PaylaneJSBridge::callListenerScript(PaylaneJSBridge::kBackAction));
    return;
  }
  if (webView_->stringByEvaluatingJavaScriptFromString("paylanejsbridgeH5BackAction();") != "true")
    back();
}

void MQPWebVC::back() {
  if (webView_ && webView_->canGoBack()) {
    // The page that goes keeps no record of the player's input on it.
    if (auto service = this->service()) service->settleActivity();
    webView_->goBack();
  } else if (auto service = this->service()) {
    service->onServiceBack();
  }
}

void MQPWebVC::refresh() {
  if (!webView_) return;
  // The page that goes keeps no record of the player's input on it.
  if (auto service = this->service()) service->settleActivity();
  const auto& current = webView_->request().URL();
  if (current && !current->absoluteString().empty()) {
    webView_->reload();
  } else if (urlReqest_) {
    webView_->loadRequest(*urlReqest_);
  }
}

void MQPWebVC::notePlayerInput() {
  auto service = this->service();
  auto navi = navigationController();
  // Only a page of the cashier now shown speaks for its payment.
  if (service && navi && navi == service->naviVC()) service->noteActivity();
}

// ---- Page actions ----

void MQPWebVC::setTitle(const std::string& title) {
  if (!titleLabel_ || title.empty()) return;
  titleLabel_->setText(title);
  titleLabel_->sizeToFit();
}

void MQPWebVC::onExitWithResult(const ns::Value& params) { endCashier(params, true); }

void MQPWebVC::endCashier(const ns::Value& params, bool fromPage) {
  auto service = this->service();
  if (!service) return;
  // Only a page of the cashier now shown may end it: a late event of an earlier cashier's page
  // must not close the next payment's.
  auto navi = navigationController();
  if (!navi || navi != service->naviVC()) {
    ns::log("Paylane cashier: an exit from a page of a cashier that has ended: dropped");
    return;
  }
  if (fromPage)
    service->closeWithResult(params);
  else
    service->closeWithLoadFailure(params);
}

void MQPWebVC::showBackButton(bool show) {
  if (auto item = navigationItem()->leftBarButtonItem(); item && item->customView())
    item->customView()->setHidden(!show);
}

void MQPWebVC::showRefreshButton(bool show) {
  if (auto item = navigationItem()->rightBarButtonItem(); item && item->customView()) {
    item->customView()->setHidden(!show);
  }
}

void MQPWebVC::showToolbar() {
  if (!toolbar_) {
    auto service = this->service();
    cg::Size screen = ui::Screen::mainScreen()->bounds().size;
    int orientation =
        static_cast<int>(ui::Application::sharedApplication()->statusBarOrientation());
    cg::Rect frame = (orientation == 3 || orientation == 4) && screen.width < screen.height
                         ? cg::Rect{{0, screen.width - 44}, {screen.height, 44}}
                         : cg::Rect{{0, screen.height - 44}, {screen.width, 44}};
    toolbar_ = APayH5WapViewToolbar::create(frame, service ? service->bundleName() : "");
    std::weak_ptr<MQPWebVC> weak = selfPtr();
    toolbar_->setShutDownRefresh(
        [weak] {
          if (auto page = weak.lock()) page->onExitWithResult(ns::Value());
        },
        [weak] {
          if (auto page = weak.lock()) page->refresh();
        });
    view()->addSubview(toolbar_);
  }
  toolbar_->setHidden(false);
}

void MQPWebVC::hideToolbar() {
  if (toolbar_) toolbar_->setHidden(true);
}

void MQPWebVC::onWebErr(const std::string& code, const std::string& log) {
  if (code.empty() || log.empty()) return;
  MQPTrackManager::shared()->onTrackBizError(code, log);
}

// ---- Navigation bar and layout ----

std::shared_ptr<ui::Label> MQPWebVC::labelWithFrame(cg::Rect frame, bool isbold, double size,
                                                    const std::string& text) {
  auto label = ui::make<ui::Label>(frame);
  label->setFont(isbold ? ui::Font::boldSystemFontOfSize(size) : ui::Font::systemFontOfSize(size));
  label->setText(text);
  if (auto colour = MMPTools::colorWithHexStr(ns::Value("#108ee9"))) label->setTextColor(*colour);
  label->setBackgroundColor(ui::Color::clearColor());
  return label;
}

std::shared_ptr<ui::View> MQPWebVC::imageViewWithImageName(const std::string& name) const {
  auto service = this->service();
  auto image =
      ui::Image::imageNamed((service ? service->bundleName() : std::string()) + "/" + name);
  if (!image) return nullptr;
  auto imageView = ui::make<ui::ImageView>(cg::Rect{{0, 0}, image->size()});
  imageView->setImage(image);
  return imageView;
}

void MQPWebVC::setupNaviBar4VC(const std::string& left, const std::string& title,
                               const std::string& right) {
  titleLabel_ = labelWithFrame({{0, 0}, {200, 44}}, true, 19, title);
  if (auto colour = MMPTools::colorWithHexStr(ns::Value("#111111")))
    titleLabel_->setTextColor(*colour);
  titleLabel_->setTextAlignment(ui::TextAlignment::Center);
  titleLabel_->sizeToFit();
  navigationItem()->setTitleView(titleLabel_);
  navigationItem()->setLeftBarButtonItem(leftItem(true, left));
  if (!right.empty()) navigationItem()->setRightBarButtonItem(leftItem(false, right));
}

ui::BarButtonItemPtr MQPWebVC::leftItem(bool left, const std::string& text) {
  auto screen = ui::Screen::mainScreen();
  double width = screen->bounds().size.width;
  double x0 = screen->scale() >= 3 && width > 375 && width < 768 ? -20 : -16;
  cg::Rect frame = left ? cg::Rect{{x0, 0}, {60, 44}} : cg::Rect{{15, 0}, {60, 44}};
  auto container = ui::make<ui::View>(cg::Rect{{0, 0}, frame.size});
  container->setUserInteractionEnabled(false);
  std::string shown = text;
  auto centreIn44 = [](const ui::View::Ptr& v) { v->setCenter({v->center().x, 22}); };
  if (left) {
    double labelX = 15;
    if (text.empty() || text == "back") {
      shown = "返回";
      if (auto image = imageViewWithImageName("paylane_msp_back.png")) {
        image->setFrame({{15, 0}, image->frame().size});
        centreIn44(image);
        container->addSubview(image);
        labelX = image->frame().origin.x + image->frame().size.width + 4;
      }
    }
    auto label = labelWithFrame({{labelX, 5}, {60, 45}}, false, 16, shown);
    label->sizeToFit();
    centreIn44(label);
    container->addSubview(label);
  } else if (text == "refresh") {
    if (auto image = imageViewWithImageName("paylane_msp_refresh.png")) {
      cg::Size size = image->frame().size;
      image->setFrame({{45 - size.width, 0}, size});
      centreIn44(image);
      container->addSubview(image);
    }
  } else {
    auto label = labelWithFrame({{0, 5}, {60, 45}}, false, 16, text);
    label->setTextAlignment(ui::TextAlignment::Right);
    label->sizeToFit();
    label->setFrame(
        {{45 - label->frame().size.width, label->frame().origin.y}, label->frame().size});
    centreIn44(label);
    container->addSubview(label);
  }
  auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
  button->setFrame(frame);
  button->titleLabel()->setFont(ui::Font::systemFontOfSize(12));
  button->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
  button->setBackgroundImage(nullptr, ui::ControlStateNormal);
  button->setBackgroundImage(nullptr, ui::ControlStateHighlighted);
  button->addSubview(container);
  std::weak_ptr<MQPWebVC> weak = selfPtr();
  button->addTarget(
      nullptr,
      [weak, left](ui::Control&) {
        auto page = weak.lock();
        if (!page) return;
        left ? page->doClickNaviLeftAction() : page->doClickNaviRightAction();
      },
      ui::ControlEventTouchUpInside);
  button->setAccessibilityLabel(!left && text == "refresh" ? "刷新" : shown);
  return std::make_shared<ui::BarButtonItem>(button);
}

double MQPWebVC::safeAreaHeight() {
  auto window = MMPTools::keyWindow();
  if (!window) return 0;
  return std::max(0.0, window->safeAreaInsets().bottom);
}

void MQPWebVC::rotateAccordingToStatusBarOrientationAndSupportedOrientations() {
  auto window = MMPTools::keyWindow();
  if (!window) return;
  auto app = ui::Application::sharedApplication();
  cg::Size w = window->bounds().size;
  cg::Size screen = ui::Screen::mainScreen()->bounds().size;
  double s = app->statusBarHeight();
  double b = safeAreaHeight();
  view()->setFrame(window->bounds());
  int orientation = static_cast<int>(app->statusBarOrientation());
  if (webView_) {
    webView_->setFrame(orientation == 3 || orientation == 4
                           ? cg::Rect{{0, 0}, {w.width, w.height - b}}
                           : cg::Rect{{0, s}, {w.width, w.height - s - b}});
  }
  if (toolbar_) toolbar_->setFrame({{0, screen.height - 44}, {screen.width, 44}});
}
