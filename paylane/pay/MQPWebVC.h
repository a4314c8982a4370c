// One page of the web cashier: a web view under a navigation bar (back and refresh), with a
// bottom toolbar and a progress line while it loads. It decides every navigation of its page:
// quit and return addresses end the payment with close parameters, the page's script bridge
// ("paylanejsbridge://") runs its commands, some schemes are dropped and the wallet's are handed
// to the system. It tells the service what happened on its page that may have moved money (a
// bridge call other than the page's exit or back, a new top page or a sending navigation the page
// asked for, a hand-off to the wallet, and the player's input anywhere on the page, which its web
// view hears as the display delivers it). Main thread only. Not the container: MQPWebService
// shows and closes the pages.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "paylane/pay/ui/APayH5WapViewToolbar.h"
#include "paylane/pay/ui/MQPWebProgress.h"
#include "platform/foundation/Value.h"
#include "platform/net/UrlRequest.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/ViewController.h"
#include "platform/webkit/LegacyWebView.h"

class MQPWebService;

class MQPWebVC : public ui::ViewController,
                 public wk::LegacyWebViewDelegate,
                 public ui::ScrollViewDelegate {
 public:
  // Made through create(): it observes orientation changes once it is owned.
  static std::shared_ptr<MQPWebVC> create(const std::shared_ptr<MQPWebService>& service);
  explicit MQPWebVC(const std::shared_ptr<MQPWebService>& service);
  ~MQPWebVC() override;
  std::string className() const override { return "MQPWebVC"; }

  std::shared_ptr<MQPWebService> service() const { return service_.lock(); }
  const std::shared_ptr<wk::LegacyWebView>& webView() const { return webView_; }
  bool isScrolling() const { return isScrolling_; }
  bool isEnding() const { return isEnding_; }
  // A page load is under way: its request went out and its answer has not come.
  bool isLoading() const { return loading_; }
  const std::shared_ptr<MQPWebProgress>& progress() const { return progress_; }
  const std::optional<ns::UrlRequest>& urlReqest() const { return urlReqest_; }
  const std::shared_ptr<APayH5WapViewToolbar>& toolbar() const { return toolbar_; }
  const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }

  // NO (with the view built) when the address is empty.
  bool openWithUrl(const std::string& url, const std::string& method,
                   const std::optional<std::string>& title, long h5mode);

  // Web view delegate.
  bool webViewShouldStartLoad(wk::LegacyWebView& webView, const ns::UrlRequest& request,
                              wk::WebViewNavigationType navigationType,
                              const wk::NavigationFacts& facts) override;
  // As asked by the page (not the cashier's own load, not a redirect).
  bool webViewShouldStartLoadWithRequest(wk::LegacyWebView& webView, const ns::UrlRequest& request,
                                         wk::WebViewNavigationType navigationType) override;
  // A top-level load starts: the page moved itself unless it is the cashier's own navigation.
  void webViewDidStartNavigation(wk::LegacyWebView& webView,
                                 const wk::NavigationFacts& facts) override;
  void webViewDidFinishLoad(wk::LegacyWebView& webView) override;
  void webViewDidFailLoadWithError(wk::LegacyWebView& webView, const ns::ErrorPtr& error) override;
  // Scroll view delegate.
  void scrollViewWillBeginDecelerating(ui::ScrollView& scrollView) override;
  void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;

  // Policy and bridge steps.
  bool onH5PayHandler(const ns::Url& url);
  void onJSBridgeHandler(const ns::Url& url);
  void onCallNativeFunc(const std::string& query);
  void onH5PayWithError(const ns::ErrorPtr& error);
  // A finished page that is no page: the server's error status (>= 400) or an answer the engine
  // shows as something other than HTML (garbage, binary, plain text). It fails like a load.
  ns::ErrorPtr unreadablePageError(wk::LegacyWebView& webView);
  // Close parameters: pieces "k=v" split at every "=", only exact pairs, nothing decoded.
  static ns::Value resultDicWithQuery(const std::optional<std::string>& query);
  // Bridge arguments: the first "=" splits, values percent-decoded; nil for a query of <= 1 char.
  static ns::Value dictionaryFromString(const std::optional<std::string>& query);
  static std::string subStrInStr(const std::string& text, const std::string& start,
                                 const std::string& end);
  // The close parameters of an exit's "result" (base64 of a JSON command list), or nil.
  static ns::Value resultFromExitArgument(const ns::Value& result);
  void onAction(const ns::Value& data);
  void pushWnd(const ns::Value& data);
  void loadJSBridge();

  // Page actions.
  void back();
  void refresh();
  void setTitle(const std::string& title) override;
  // The page ends the cashier: with its own answer (a dictionary), or nil where it gave none.
  void onExitWithResult(const ns::Value& params);
  void showBackButton(bool show);
  void showRefreshButton(bool show);
  void showToolbar();
  void hideToolbar();
  void onWebErr(const std::string& code, const std::string& log);
  // The web view heard the player's input (a press, touch or key press on the page): the
  // payment's record keeps it whatever becomes of the document it landed in.
  void notePlayerInput();

  // Navigation bar and layout.
  void doClickNaviLeftAction();
  void doClickNaviRightAction();
  void setupNaviBar4VC(const std::string& left, const std::string& title, const std::string& right);
  ui::BarButtonItemPtr leftItem(bool left, const std::string& text);
  static std::shared_ptr<ui::Label> labelWithFrame(cg::Rect frame, bool isbold, double size,
                                                   const std::string& text);
  std::shared_ptr<ui::View> imageViewWithImageName(const std::string& name) const;
  static double safeAreaHeight();
  void rotateAccordingToStatusBarOrientationAndSupportedOrientations();

  // The provider's quit page; a deployment value (tests and the local world point it elsewhere).
  static std::string providerQuitPageURL();
  static void setProviderQuitPageURL(const std::string& url);
  // A page that neither finishes nor fails within this time fails as timed out.
  static constexpr double kLoadTimeout = 30;
  // In the full-screen mode a loaded page that makes no bridge call within this time is no
  // working cashier (it offers no way out of its own): its toolbar is shown, once.
  static constexpr double kWayOutDelay = 10;

 private:
  void performBack();
  // Ends the cashier this page belongs to, while it is the one shown: with the page's answer (or
  // nil), or with a close of the cashier's own after a load failure.
  void endCashier(const ns::Value& params, bool fromPage);
  void startLoadTimer();
  // Runs `step` on the page now shown once the page answers scripts (at once when it does now);
  // dropped when another load starts first or the page goes.
  void whenPageAnswers(std::function<void(MQPWebVC&)> step);
  void loadTimedOut(unsigned generation);
  void startWayOutTimer();
  void offerWayOut(unsigned generation);
  std::shared_ptr<MQPWebVC> selfPtr() {
    return std::static_pointer_cast<MQPWebVC>(shared_from_this());
  }

  std::weak_ptr<MQPWebService> service_;
  std::shared_ptr<wk::LegacyWebView> webView_;
  bool isScrolling_ = false;
  bool isEnding_ = false;
  std::shared_ptr<MQPWebProgress> progress_;
  std::optional<ns::UrlRequest> urlReqest_;
  std::shared_ptr<APayH5WapViewToolbar> toolbar_;
  std::shared_ptr<ui::Label> titleLabel_;
  std::shared_ptr<ns::Object> orientationObserver_;
  unsigned loadGeneration_ = 0;  // one per load start; a timer of an older load does nothing
  bool loading_ = false;
  bool swallowCancel_ = false;  // the cancel that follows our own stop after a time-out
  std::string pendingUrl_;      // the last address let through, named by a time-out
  unsigned wayOutGeneration_ = 0;  // one per finished load; an older way-out timer does nothing
  bool bridgeCalled_ = false;      // since the last finished load
  bool wayOutShown_ = false;
};
