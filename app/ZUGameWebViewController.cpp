/*
 * Shows the game page in a web view and carries messages between its script and the game SDK. A
 * page message is parsed and checked for its origin, then handleAction turns it into a platform
 * call; results come back through gameCallback, which builds the JSON text that SClientToJs runs
 * in the page. Both directions compare origins with the configured page address. That address, the
 * trace and the observer are process-wide behind one mutex, while the rest belongs to the
 * controller. viewDidLoad ties the parts together.
 */
#include "app/ZUGameWebViewController.h"

#include <cmath>
#include <mutex>

#include "app/ZUReachability.h"
#include "app/ZUWeakScriptMessageDelegate.h"
#include "gamesdk/DAZIVPlatform.h"
#include "gamesdk/SCallBackCache.h"
#include "gamesdk/SErrorPlatform.h"
#include "gamesdk/SLog.h"
#include "gamesdk/SPluginWrapper.h"
#include "gamesdk/SUtils.h"
#include "gamesdk/ZUScriptPanels.h"
#include "platform/foundation/Describe.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/TextUtils.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/net/UrlError.h"
#include "platform/net/UrlResponse.h"
#include "platform/uikit/AlertController.h"
#include "platform/uikit/Color.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/TextField.h"
#include "platform/webkit/ScriptText.h"
#include "platform/webkit/WebViewConfiguration.h"

namespace {

constexpr const char* kPageToClient = "SJsToClient";
// Used twice: as the name of a message handler and as the page function called with each result.
constexpr const char* kClientToPage = "SClientToJs";

// Process-wide state behind the static setters, which can run before a controller exists. The
// mutex guards the other three members; readers copy a member out under the lock and use the copy
// afterwards.
struct Settings {
  std::mutex mutex;
  std::string address =
      std::string("https://game.invalid") + ZUGameWebViewController::kGamePagePath;
  ZUGameWebViewController::BridgeTrace trace;
  ZUGameWebViewController::PageObserver observer;
};

Settings& settings() {
  static auto* s = new Settings;  // never destroyed: read during exit
  return *s;
}

// Returns a copy, so the observer's functions run with the mutex released. One of them may then
// call gamePageAddress or setPageObserver without blocking on a mutex its own thread holds.
ZUGameWebViewController::PageObserver observer() {
  std::lock_guard<std::mutex> lock(settings().mutex);
  return settings().observer;
}

void trace(const std::string& line) {
  ZUGameWebViewController::BridgeTrace copy;
  {
    std::lock_guard<std::mutex> lock(settings().mutex);
    copy = settings().trace;
  }
  // Called outside the lock, so a trace function may itself read or change the settings.
  if (copy) copy(line);
}

// The "%@" text of param's value for each key, nil counting as "(null)".
ns::Dictionary textsOf(const ns::Value& param, std::initializer_list<const char*> keys) {
  ns::Dictionary out;
  for (const char* key : keys) out.setObject(key, ns::format("%@", param[key]));
  return out;
}

// The "%@" text of each key the page gave a value; a key left out (or null) stays out, so the
// payment checks see it as missing instead of as the text "(null)".
ns::Dictionary givenTextsOf(const ns::Value& param, std::initializer_list<const char*> keys) {
  ns::Dictionary out;
  for (const char* key : keys) {
    const ns::Value& value = param[key];
    // Two tests, as an absent key and a JSON null are different values. An empty text or a 0
    // passes and is kept.
    if (value.isNil() || value.isNull()) continue;
    out.setObject(key, ns::format("%@", value));
  }
  return out;
}

}  // namespace

// Path and query play no part. Scheme HTTPS, host Game.Example and port 443 give the lower-case
// scheme and host without a port, while port 8443 is appended as ":8443".
std::string ZUGameWebViewController::originOf(const std::optional<ns::Url>& url) {
  if (!url) return std::string();
  // ASCII only: the process locale's tolower leaves "I" as it is under a Turkish locale.
  std::string scheme = ns::text::asciiLowercase(url->scheme());
  std::string origin = scheme + "://" + ns::text::asciiLowercase(url->host());
  if (auto port = url->port()) {
    const bool standard = (scheme == "http" && *port == 80) || (scheme == "https" && *port == 443);
    if (!standard) origin += ":" + std::to_string(*port);
  }
  return origin;
}

bool ZUGameWebViewController::isGamePageOrigin(const std::optional<ns::Url>& url) {
  // A missing URL is refused outright: its origin is the empty text, which would equal that of a
  // configured address that does not parse.
  return url && originOf(url) == originOf(ns::Url::URLWithString(gamePageAddress()));
}

std::string ZUGameWebViewController::gamePageAddress() {
  std::lock_guard<std::mutex> lock(settings().mutex);
  // Returned by value, since a reference would be read after the lock is gone.
  return settings().address;
}

// The web view sees the new address at the next load, but the origin checks use it at once: a page
// still shown from the old origin loses the bridge immediately.
void ZUGameWebViewController::setGamePageAddress(std::string address) {
  std::lock_guard<std::mutex> lock(settings().mutex);
  settings().address = std::move(address);
}

void ZUGameWebViewController::setPageObserver(PageObserver observer) {
  std::lock_guard<std::mutex> lock(settings().mutex);
  settings().observer = std::move(observer);
}

void ZUGameWebViewController::setBridgeTrace(BridgeTrace trace) {
  std::lock_guard<std::mutex> lock(settings().mutex);
  settings().trace = std::move(trace);
}

ZUGameWebViewController::~ZUGameWebViewController() {
  // Without a web view no handler was added, so there is nothing to take back.
  if (!webView_) return;
  auto& contents = webView_->configuration()->userContentController;
  contents->removeScriptMessageHandlerForName(kPageToClient);
  contents->removeScriptMessageHandlerForName(kClientToPage);
}

const std::shared_ptr<wk::WebView>& ZUGameWebViewController::webView() {
  if (webView_) return webView_;
  auto configuration = std::make_shared<wk::WebViewConfiguration>();
  configuration->selectionGranularity = wk::SelectionGranularity::Dynamic;
  configuration->allowsInlineMediaPlayback = true;
  configuration->preferences->javaScriptEnabled = true;
  configuration->preferences->javaScriptCanOpenWindowsAutomatically = true;
  // Needs the controller to be held by a shared_ptr already; shared_from_this throws when called
  // from a constructor.
  auto self = std::static_pointer_cast<ZUGameWebViewController>(shared_from_this());
  // One wrapper serves both names, and the receiving method tells them apart by the message's
  // name.
  auto handler = std::make_shared<ZUWeakScriptMessageDelegate>(
      std::static_pointer_cast<wk::ScriptMessageHandler>(self));
  configuration->userContentController->addScriptMessageHandler(handler, kPageToClient);
  configuration->userContentController->addScriptMessageHandler(handler, kClientToPage);
  // Whether console lines are collected is decided once, when the view is made. The handler then
  // looks the observer up for each line, so a replacement set later takes effect.
  if (observer().console) {
    configuration->userContentController->setConsoleMessageHandler(
        [](const std::string& level, const std::string& text) {
          if (auto shown = observer().console) shown(level, text);
        });
  }
  cg::Rect screen = ui::Screen::mainScreen()->bounds();
  webView_ = std::make_shared<wk::WebView>(cg::Rect{{0, 0}, screen.size}, configuration);
  webView_->setUIDelegate(std::static_pointer_cast<wk::UIDelegate>(self));
  webView_->setNavigationDelegate(std::static_pointer_cast<wk::NavigationDelegate>(self));
  return webView_;
}

void ZUGameWebViewController::loadGamePage() {
  webView()->loadRequest(ns::UrlRequest::requestWithURL(gamePageAddress()));
}

void ZUGameWebViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  auto& web = webView();
  web->setBackgroundColor(ui::Color::clearColor());
  // The picture is brought to the view's size first, because a pattern colour tiles an image at
  // its own size. Without a picture the clear colour stays.
  cg::Size size = view()->bounds().size;
  if (auto resized = imageResize(ui::Image::imageNamed("backgroundImage.jpg"), size))
    web->setBackgroundColor(ui::Color::colorWithPatternImage(resized));
  web->scrollView()->bounces = false;
  web->scrollView()->contentInsetAdjustmentBehavior =
      ui::ScrollViewContentInsetAdjustmentBehavior::Never;
  view()->addSubview(web);
  loadGamePage();

  zuvoReach_ = ZUReachability::reachabilityForInternetConnection();
  if (zuvoReach_) {
    // The blocks are stored in an object this controller owns, so a strong pointer in them would
    // form a cycle.
    std::weak_ptr<ZUGameWebViewController> weak =
        std::static_pointer_cast<ZUGameWebViewController>(shared_from_this());
    // Only a return of the network reloads: the first report at start-up finds the page loading
    // already, and a reachable-to-reachable change (Wi-Fi to cellular) must not wipe the round.
    zuvoReach_->reachableBlock = [weak](ZUReachability&) {
      // Moved to the main thread, where networkWasDown_ is read and written without a lock.
      ns::dispatchMain([weak] {
        auto self = weak.lock();
        if (!self) return;
        // Read, then cleared: one loss followed by two reachable reports reloads once, at the
        // first of them.
        bool cameBack = self->networkWasDown_;
        self->networkWasDown_ = false;
        if (!cameBack) return;
        SDebugLog("获取网络权限，重新加载URL");
        self->loadGamePage();
      });
    };
    zuvoReach_->unreachableBlock = [weak](ZUReachability&) {
      ns::dispatchMain([weak] {
        if (auto self = weak.lock()) self->networkWasDown_ = true;
      });
    };
    zuvoReach_->startNotifier();
  }

  // The codes are not simply the type plus one: type 7 gives "8", but type 8 gives "13". The table
  // is filled before the callback is registered below, since gameCallback looks its codes up here.
  actionCodes_ = {{0, "1"}, {1, "2"}, {2, "3"}, {3, "4"},  {4, "5"},
                  {5, "6"}, {6, "7"}, {7, "8"}, {8, "13"}, {9, "14"}};

  // The platform module lives for the process and keeps this controller with it.
  auto self = std::static_pointer_cast<ZUGameWebViewController>(shared_from_this());
  DAZIVPlatform::getInstance()->setCallback(
      [self](long long type, const ns::Value& result) { self->gameCallback(type, result); });
}

bool ZUGameWebViewController::shouldAutorotate() const {
  // Where the plugins give no answer, rotation is allowed.
  return SPluginWrapper::shouldAutorotate().value_or(true);
}

// Builds the message from two optional parts. A type without a code leaves out "action", and an
// empty or non-dictionary result leaves out "param": type 5 with an empty result becomes
// {"action":"6"}.
void ZUGameWebViewController::gameCallback(long long type, const ns::Value& result) {
  ns::Dictionary message;
  auto code = actionCodes_.find(type);
  if (code != actionCodes_.end()) message.setObject("action", code->second);
  if (const ns::Dictionary* entries = result.asDictionary(); entries && !entries->empty())
    message.setObject("param", result);
  // Type 0 ends here, before observer and page. The page gets action 1 from the ready script that
  // follows a finished load.
  if (type == 0) return;
  if (auto report = observer().result) report(type, result);
  SClientToJs(jsonStringFromDictionary(ns::Value(std::move(message))));
}

std::string ZUGameWebViewController::jsonStringFromDictionary(const ns::Value& dictionary) {
  auto text = ns::JSONSerialization::stringWithJSONObject(dictionary);
  if (!text) return "{}";
  std::string out;
  out.reserve(text->size());
  // Works per character and takes no notice of quotes, so a blank inside a value goes too: "Red
  // Fox" arrives as "RedFox". A line break inside a value is escaped in JSON as a backslash and an
  // n, and so stays.
  for (char c : *text)
    if (c != ' ' && c != '\n') out.push_back(c);
  return out;
}

void ZUGameWebViewController::SClientToJs(const std::string& json) {
  // json is captured by reference, so this relies on the block having run by the time the call
  // returns.
  SUtils::runOnMainQueueWithoutDeadlocking([this, &json] {
    // Results (a login's signature and token among them) go only to the game's own pages.
    if (!isGamePageOrigin(webView()->URL())) {
      SLog(ns::format("not sent to %@, not the game page's origin: a result for the game",
                      originOf(webView()->URL())));
      return;
    }
    // The text goes into a quoted script string: escaped, so every value arrives intact and
    // none can end the string early.
    std::string script = std::string(kClientToPage) + "(" + wk::quotedForScript(json) + ")";
    SDebugLog(ns::format("SClientToJs:js=%@", script));
    trace("client -> page: " + json);
    webView()->evaluateJavaScript(script, [](const ns::Value& value, const ns::ErrorPtr& error) {
      SDebugLog(ns::format("SClientToJs:completionHandler---%@---%@", value, error));
    });
  });
}

// Draws into a bitmap measured in pixels and gives the result the screen's scale, so it shows at
// `size` points: 375 by 667 points at scale 2 need 750 by 1334 pixels. The result is null for no
// image, an empty size or a bitmap that cannot be made.
std::shared_ptr<ui::Image> ZUGameWebViewController::imageResize(
    const std::shared_ptr<ui::Image>& image, cg::Size size) {
  if (!image) return nullptr;
  double scale = ui::Screen::mainScreen()->scale();
  // Rounded up so that no edge is cut off: 100.5 points at scale 3 are 301.5 pixels and get 302.
  double width = std::ceil(size.width * scale);
  double height = std::ceil(size.height * scale);
  // Written as a negation so that NaN, which fails every comparison, is refused too before the
  // casts to an unsigned size.
  if (!(width >= 1 && height >= 1)) return nullptr;
  auto context = cg::BitmapContext::create(
      static_cast<std::size_t>(width), static_cast<std::size_t>(height), cg::BitmapDisplayAlpha);
  if (!context) return nullptr;
  cg::Rect all{{0, 0}, {width, height}};
  // An image may carry pixels or just a fill colour; with neither, nothing is drawn into the
  // bitmap.
  if (const auto& pixels = image->CGImage()) {
    context->drawImage(all, pixels);
  } else if (const auto& fill = image->fillColor()) {
    context->fillRect(all, fill->red, fill->green, fill->blue, fill->alpha);
  }
  return ui::Image::imageWithCGImage(context->makeImage(), scale);
}

void ZUGameWebViewController::userContentControllerDidReceiveScriptMessage(
    const std::shared_ptr<wk::UserContentController>&, const wk::ScriptMessage& message) {
  // The page always posts a JSON text; any other body counts as empty.
  const std::string* body = message.body.asString();
  if (!body || body->empty()) return;
  // Traced ahead of the checks below, so the trace also shows messages that are then dropped.
  trace("page -> client (" + message.name + "): " + *body);
  ns::Error error;
  ns::Value parsed =
      ns::JSONSerialization::JSONObjectWithData(*body, ns::JSONReadingMutableLeaves, &error);
  // Text that does not parse is dropped without a reply to the page.
  if (parsed.isNil()) return;
  if (message.name != kPageToClient) {
    SDebugLog("JS调用客户端错误：");
    return;
  }
  // After a navigation away from the game, the bridge is not the other site's.
  if (!isGamePageOrigin(message.frameInfo.request.URL())) {
    SLog(ns::format("ignored a bridge message from %@, not the game page's origin",
                    originOf(message.frameInfo.request.URL())));
    return;
  }
  if (!parsed.isDictionary()) return;
  // The action has to be a JSON string: a message with the number 1 as its action is ignored.
  const std::string* action = parsed["action"].asString();
  if (!action) return;
  handleAction(*action, parsed["param"]);
}

// Picks the platform call by the exact action name; a name that matches no branch has no effect.
// Just setRoleInfo and pay check the login here.
void ZUGameWebViewController::handleAction(const std::string& action, const ns::Value& param) {
  auto platform = DAZIVPlatform::getInstance();
  if (action == "login") {
    // The message handler returns at once and the login starts a second later. The module is
    // looked up again then, so the block holds nothing from this call.
    ns::dispatchMainAfter(std::chrono::seconds(1), [] { DAZIVPlatform::getInstance()->doLogin(); });
  } else if (action == "setRoleInfo") {
    // Dropped without a result for the page, unlike a payment refused for the same reason.
    if (!platform->isLogined()) {
      SLog("未登录不能调用setRoleInfo");
      return;
    }
    platform->setRoleInfo(
        ns::Value(textsOf(param, {"roleId", "roleName", "zoneId", "zoneName", "partyName",
                                  "roleLevel", "roleVipLevel", "balance", "isNewRole"})));
  } else if (action == "accountSwitch") {
    SUtils::runOnMainQueueWithoutDeadlocking(
        [] { DAZIVPlatform::getInstance()->doAccountSwitch(); });
  } else if (action == "pay") {
    if (!platform->isLogined()) {
      SLog("未登录不能调用doPay");
      // The game waits for every payment's result, this one's too.
      platform->callbackWithAction(
          ns::Value(static_cast<long long>(SCallBackPayFailure)),
          SErrorPlatform::getPayError(std::string("未登录状态不能支付"))->getPropertys());
      return;
    }
    ns::Value order(givenTextsOf(
        param, {"productId", "productName", "productDesc", "productPrice", "productCount",
                "productType", "coinName", "coinRate", "extendInfo", "roleId", "roleName", "zoneId",
                "zoneName", "partyName", "roleLevel", "roleVipLevel", "balance"}));
    // order is captured by value, so the block does not depend on this method's locals.
    SUtils::runOnMainQueueWithoutDeadlocking(
        [order] { DAZIVPlatform::getInstance()->doPay(order); });
  } else if (action == "roleLevelUpgrade") {
    platform->onRoleLevelUpgrade(static_cast<unsigned long>(param["roleLevel"].integerValue()));
  } else if (action == "roleNameUpdate") {
    // A number is the name's text, as the page meant it.
    const ns::Value& name = param["roleName"];
    // A text goes on as it is and a number as its description; anything else, a missing name
    // included, becomes an empty text.
    if (const std::string* text = name.asString())
      platform->onRoleNameUpdate(*text);
    else
      platform->onRoleNameUpdate(name.isNumber() ? ns::describe(name) : std::string());
  } else if (action == "closeAccount") {
    platform->doShowCloseAccount();
  } else if (action == "discountGift") {
    SUtils::runOnMainQueueWithoutDeadlocking(
        [] { DAZIVPlatform::getInstance()->doShowDiscountGift(0); });
  } else if (action == "superStore") {
    SUtils::runOnMainQueueWithoutDeadlocking(
        [] { DAZIVPlatform::getInstance()->doShowSuperStore(0); });
  }
}

void ZUGameWebViewController::webViewDecidePolicyForNavigationAction(
    wk::WebView&, const wk::NavigationAction&, wk::NavigationActionDecisionHandler decision) {
  SDebugLog("webview decidePolicyForNavigationAction");
  // The decision handler must be called, or the navigation stays pending. Other sites may load
  // too: the origin checks bind the bridge, not the browsing.
  decision(wk::NavigationActionPolicy::Allow);
}

void ZUGameWebViewController::webViewDecidePolicyForNavigationResponse(
    wk::WebView&, const wk::NavigationResponse& response,
    wk::NavigationResponseDecisionHandler decision) {
  std::string address;
  if (response.response) address = response.response->URL().absoluteString();
  SDebugLog(ns::format("webview decidePolicyForNavigationResponse: %@", address));
  // A failing sub-frame must not mark the whole page as failed, so other frames are passed over.
  // The reset comes first, so an earlier page's error cannot stick to this one.
  if (response.forMainFrame) {
    httpFailure_.reset();
    // A response that is not HTTP has no status; the cast gives null and no failure is noted.
    auto http = std::dynamic_pointer_cast<ns::HttpUrlResponse>(response.response);
    if (http && http->statusCode() >= 400)
      httpFailure_ =
          ns::format("the server answered HTTP %d (%@)", http->statusCode(),
                     ns::HttpUrlResponse::localizedStringForStatusCode(http->statusCode()));
  }
  // Allowed even at status 404 or 500, so the server's error page is shown and the load still ends
  // in webViewDidFinishNavigation.
  decision(wk::NavigationResponsePolicy::Allow);
}

void ZUGameWebViewController::webViewDidStartProvisionalNavigation(wk::WebView&,
                                                                   const wk::NavigationPtr&) {
  SDebugLog("webview didStartProvisionalNavigation");
}

void ZUGameWebViewController::webViewDidFailProvisionalNavigation(wk::WebView& web,
                                                                  const wk::NavigationPtr&,
                                                                  const ns::ErrorPtr& error) {
  SDebugLog(ns::format("webview didFailProvisionalNavigation error=%@", error));
  reportFailure(web, error);
}

void ZUGameWebViewController::webViewDidFailNavigation(wk::WebView& web, const wk::NavigationPtr&,
                                                       const ns::ErrorPtr& error) {
  SDebugLog(ns::format("webview didFailNavigation error=%@", error));
  reportFailure(web, error);
}

void ZUGameWebViewController::reportFailure(wk::WebView& web, const ns::ErrorPtr& error) {
  auto report = observer().failed;
  // A load that gave way to another one is no failure.
  if (!report || !error ||
      (error->domain() == ns::URLErrorDomain && error->code() == ns::kUrlErrorCancelled))
    return;
  // Picks the most telling address: the failing one named by the error, else the web view's
  // current one, else the configured page address.
  std::string url = gamePageAddress();
  const ns::Value* failing = error->userInfo().find(ns::URLErrorFailingURLStringErrorKey);
  if (failing && failing->asString() && !failing->asString()->empty())
    url = *failing->asString();
  else if (auto current = web.URL())
    url = current->absoluteString();
  report(url, error->localizedDescription());
}

void ZUGameWebViewController::webViewDidCommitNavigation(wk::WebView&, const wk::NavigationPtr&) {
  SDebugLog("webview didCommitNavigation");
}

void ZUGameWebViewController::webViewDidFinishNavigation(wk::WebView& web,
                                                         const wk::NavigationPtr&) {
  SDebugLog("webview didFinishNavigation");
  const std::string url = web.URL() ? web.URL()->absoluteString() : std::string();
  // One copy serves the whole method, so both functions come from the same observer even if it is
  // replaced meanwhile.
  auto events = observer();
  // A page with an error status finishes loading like any other, so it is sorted out here:
  // reported as failed, never as loaded, and then forgotten.
  if (httpFailure_) {
    if (events.failed) events.failed(url, *httpFailure_);
    httpFailure_.reset();
  } else if (events.loaded) {
    events.loaded(url);
  }
  // Another site's page gets no ready script, just as it gets no results.
  if (!isGamePageOrigin(web.URL())) return;
  trace(std::string("client -> page: ") + kReadyScript);
  web.evaluateJavaScript(kReadyScript, [](const ns::Value& value, const ns::ErrorPtr& error) {
    SDebugLog(ns::format("页面加载完成---%@---%@", value, error));
  });
}

void ZUGameWebViewController::webViewWebContentProcessDidTerminate(wk::WebView&) {
  SDebugLog("webViewWebContentProcessDidTerminate");
}

void ZUGameWebViewController::webViewRunJavaScriptAlertPanelWithMessage(
    wk::WebView&, const std::string& message, const wk::FrameInfo&,
    std::function<void()> completion) {
  // The page's script waits in alert() until completion is called, so the callback is handed over
  // to the panel.
  ZUScriptPanels::presentAlert(*this, message, std::move(completion));
}

void ZUGameWebViewController::webViewRunJavaScriptConfirmPanelWithMessage(
    wk::WebView&, const std::string& message, const wk::FrameInfo&,
    std::function<void(bool)> completion) {
  // The value given to completion becomes what the page's confirm() returns.
  ZUScriptPanels::presentConfirm(*this, message, std::move(completion));
}

void ZUGameWebViewController::webViewRunJavaScriptTextInputPanelWithPrompt(
    wk::WebView&, const std::string& prompt, const std::optional<std::string>& defaultText,
    const wk::FrameInfo&, std::function<void(std::optional<std::string>)> completion) {
  // The optional keeps two outcomes apart: nullopt stands for no text at all, which differs from
  // an empty text that was entered.
  ZUScriptPanels::presentTextInput(*this, prompt, defaultText, std::move(completion));
}
