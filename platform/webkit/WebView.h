// The modern web view: a view whose page runs in the real engine (WebKitGTK) inside an off-screen
// window that follows the view's frame and hidden state. Loads requests and HTML, keeps a back
// and forward list, evaluates scripts asynchronously, reports navigation steps and script panels
// to its delegates and script messages to its configuration's user content controller. All of it
// on the main thread, with the engine's events delivered through the main run loop.
// Not a renderer of our own: pages, scripts and timers run in the engine in real time, so tests
// wait for page effects with RunLoop::runUntil.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/Value.h"
#include "platform/net/UrlRequest.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/View.h"
#include "platform/webkit/PageInput.h"
#include "platform/webkit/WebViewConfiguration.h"
#include "platform/webkit/WebViewDelegates.h"

struct _WebKitWebView;

namespace wk {
class WebView;
namespace engine {
_WebKitWebView* widgetOf(const WebView& view);
}  // namespace engine

// Domain of the view's own errors (script failures, invalidation, timeouts).
inline constexpr const char* WKErrorDomain = "WKErrorDomain";
enum WKErrorCode : long {
  WKErrorUnknown = 1,
  WKErrorWebContentProcessTerminated = 2,
  WKErrorWebViewInvalidated = 3,
  WKErrorJavaScriptExceptionOccurred = 4,
  WKErrorJavaScriptResultTypeIsUnsupported = 5,
  WKErrorTimedOut = 100,         // ours: the engine gave no answer in time
  WKErrorResultTooLarge = 101,   // ours: the result exceeded the size bound
};

class WebView : public ui::View {
 public:
  using Ptr = std::shared_ptr<WebView>;
  using EvaluationHandler = std::function<void(const ns::Value& result, const ns::ErrorPtr& error)>;

  static constexpr std::size_t kMaxResultBytes = 16u << 20;

  // A null configuration gives a default one. Starts the engine on first use.
  explicit WebView(cg::Rect frame, std::shared_ptr<WebViewConfiguration> configuration = nullptr);
  ~WebView() override;
  std::string className() const override { return "WKWebView"; }

  const std::shared_ptr<WebViewConfiguration>& configuration() const { return configuration_; }

  std::shared_ptr<NavigationDelegate> navigationDelegate() const { return navigationDelegate_.lock(); }
  void setNavigationDelegate(const std::shared_ptr<NavigationDelegate>& d) { navigationDelegate_ = d; }
  std::shared_ptr<wk::UIDelegate> uiDelegate() const { return uiDelegate_.lock(); }
  void setUIDelegate(const std::shared_ptr<wk::UIDelegate>& d) { uiDelegate_ = d; }

  // Loading. A request whose method is not GET, or that carries a body, is fetched through our
  // URL loading and its answer shown with the request's address as base.
  NavigationPtr loadRequest(const ns::UrlRequest& request);
  NavigationPtr loadHTMLString(const std::string& html, const std::optional<ns::Url>& baseURL);
  NavigationPtr reload();
  NavigationPtr goBack();
  NavigationPtr goForward();
  void stopLoading();
  bool canGoBack() const;
  bool canGoForward() const;

  std::optional<ns::Url> URL() const;
  std::string title() const;
  bool isLoading() const;
  double estimatedProgress() const;

  // The completion runs later on the main loop, exactly once: the result (nil for undefined),
  // or an error when the script threw, the result is too large, the engine did not answer
  // within evaluationTimeout(), or the view went away.
  void evaluateJavaScript(const std::string& script, EvaluationHandler completionHandler);
  ns::Duration evaluationTimeout() const { return evaluationTimeout_; }
  void setEvaluationTimeout(ns::Duration d) { evaluationTimeout_ = d; }

  // nullopt: the defaults' "UserAgent" when set at creation, else the engine's own.
  const std::optional<std::string>& customUserAgent() const { return customUserAgent_; }
  void setCustomUserAgent(std::optional<std::string> userAgent);
  std::string userAgent() const;

  // Stored presentation options.
  std::shared_ptr<ui::ScrollView> scrollView();
  bool allowsBackForwardNavigationGestures = false;

  // Geometry and visibility follow the off-screen window.
  void setFrame(cg::Rect frame) override;
  void setBounds(cg::Rect bounds) override;
  void setHidden(bool hidden) override;

  // Ends the page's web process (as the system may); the navigation delegate hears of it.
  void terminateWebContentProcess();
  // What the page shows now (for the view renderer); nullptr before it has drawn.
  cg::BitmapPtr pagePixels() const;
  // Whether the current page's first paint shows in pagePixels(): the engine recorded the page's
  // first contentful paint and the view has been drawn since. The page is asked once its load
  // finished; false until it answered, and for a page with nothing to paint.
  bool hasPainted();
  // A PNG picture of the visible page, written to `path`; completion(false) on failure.
  void takeSnapshotPNG(const std::string& path, std::function<void(bool ok)> completion);

  // The player's input on the page: each press, touch or key press the display delivers to the
  // view, wherever in the page it lands, since the view was made (PageInput.h).
  void addInputObserver(PageInputObserver observer);
  std::size_t inputHeard() const;

  struct Impl;

 private:
  friend _WebKitWebView* engine::widgetOf(const WebView& view);
  void resize();

  std::shared_ptr<WebViewConfiguration> configuration_;
  std::weak_ptr<NavigationDelegate> navigationDelegate_;
  std::weak_ptr<wk::UIDelegate> uiDelegate_;
  std::optional<std::string> customUserAgent_;
  std::shared_ptr<ui::ScrollView> scrollView_;
  ns::Duration evaluationTimeout_ = std::chrono::seconds(10);
  std::unique_ptr<Impl> impl_;
};

}  // namespace wk
