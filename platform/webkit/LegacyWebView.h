// The older web view: a view whose page runs in the real engine, with a delegate that decides
// every navigation (the view's own loads and those the page or a script starts) before anything
// loads, and synchronous script evaluation answering text. Addresses of the custom schemes
// (CustomSchemes.h) reach only the delegate, never the network. The user agent is taken from the
// defaults' "UserAgent" value when the view is made. Each view has a blank page as its first
// document, so that a fresh view can answer "navigator.userAgent"; its web process is started
// beforehand where it can be (BlankView.h), and no call waits for it but a script's: a load asked
// for while that page is still on its way is asked of the engine once it is there, and the
// delegate hears nothing of the blank page. Cookies of the shared URL-loading jar are handed to
// the engine before each load and taken back when it finishes.
// Main thread only. Not the modern view: its only page-to-native channel is a named message a
// script of the embedder's posts (see addScriptMessageHandler), with no frame information.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/net/UrlRequest.h"
#include "platform/net/UrlResponse.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/View.h"
#include "platform/webkit/PageInput.h"

struct _WebKitWebView;

namespace wk {
class LegacyWebView;
namespace engine {
_WebKitWebView* widgetOf(const LegacyWebView& view);
}  // namespace engine

class LegacyWebView;

enum class WebViewNavigationType {
  LinkClicked = 0,
  FormSubmitted = 1,
  BackForward = 2,
  Reload = 3,
  FormResubmitted = 4,
  Other = 5,
};

// What the view knows of a navigation beyond its request (whose method is the engine's). The
// engine does not say which frame navigates.
struct NavigationFacts {
  // The view's own call asked for it, not the page: the navigation of a load call to its address
  // (as the engine writes it), or the top-level navigation that a reload, back or forward of the
  // embedder's causes (of that kind, to the page it goes to). A step that causes none (within the
  // page's document, or a frame's) marks nothing. Of a load start: the top-level load that starts
  // is that navigation.
  bool byEmbedder = false;
  // The server's redirect of a navigation already allowed.
  bool redirect = false;
};

class LegacyWebViewDelegate {
 public:
  virtual ~LegacyWebViewDelegate() = default;
  // What the view calls before every navigation; by default the plain question below.
  virtual bool webViewShouldStartLoad(LegacyWebView& webView, const ns::UrlRequest& request,
                                      WebViewNavigationType navigationType,
                                      const NavigationFacts& facts) {
    (void)facts;
    return webViewShouldStartLoadWithRequest(webView, request, navigationType);
  }
  // Called before every navigation; false leaves the current page as it is.
  virtual bool webViewShouldStartLoadWithRequest(LegacyWebView& webView, const ns::UrlRequest& request,
                                                 WebViewNavigationType navigationType) {
    (void)webView, (void)request, (void)navigationType;
    return true;
  }
  // A top-level load starts (a frame's starts none); by default the plain call below.
  virtual void webViewDidStartNavigation(LegacyWebView& webView, const NavigationFacts& facts) {
    (void)facts;
    webViewDidStartLoad(webView);
  }
  virtual void webViewDidStartLoad(LegacyWebView& webView) { (void)webView; }
  virtual void webViewDidFinishLoad(LegacyWebView& webView) { (void)webView; }
  // The error carries the failing URL under both failing-URL keys of its user info. A load that
  // was refused or stopped reports the cancelled code (-999 of NSURLErrorDomain).
  virtual void webViewDidFailLoadWithError(LegacyWebView& webView, const ns::ErrorPtr& error) {
    (void)webView, (void)error;
  }
};

class LegacyWebView : public ui::View {
 public:
  using Ptr = std::shared_ptr<LegacyWebView>;
  static constexpr std::size_t kMaxResultBytes = 16u << 20;

  explicit LegacyWebView(cg::Rect frame);
  ~LegacyWebView() override;
  std::string className() const override { return "UIWebView"; }

  std::shared_ptr<LegacyWebViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<LegacyWebViewDelegate>& d) { delegate_ = d; }

  // Asks the delegate first. A request with another method than GET or with a body is fetched
  // through our URL loading (with this view's user agent) and shown with its address as base.
  // Never waits: the first load of a view whose blank page is still on its way starts once that
  // page is there (or 30 s later if it never comes), and a later load call takes its place.
  void loadRequest(const ns::UrlRequest& request);
  void loadHTMLString(const std::string& html, const std::optional<ns::Url>& baseURL);
  void reload();
  void stopLoading();
  void goBack();
  void goForward();
  bool canGoBack() const;
  bool canGoForward() const;
  bool isLoading() const;
  // The current page's request (no URL before the first load). Its URL is the address as the
  // engine holds it, even where our URL grammar would refuse the text.
  const ns::UrlRequest& request() const { return request_; }
  // What the server answered for the page now loading or shown: an HTTP response with its status
  // and fields, or a plain one with the engine's MIME type. nullptr before the first answer of a
  // load, and for a page taken from the history without asking the server again.
  const ns::UrlResponsePtr& response() const { return response_; }

  // Runs the script in the current page and answers its value as text: texts as they are,
  // numbers as their text, booleans "true"/"false"; "" for undefined, null, a thrown error, an
  // empty script, a result over the size bound, or no answer within evaluationTimeout().
  // Waits on the engine only: our own queued work does not run meanwhile. So that no page holds
  // the app, the calls made in one turn of the app's run loop share one bound, and a call answers
  // "" at once, unsent, while a script dialog of the page is open (the page's scripts wait for
  // it), once a call ran into its bound until the page answers again, and once the turn's bound is
  // spent. A call that ran into its bound may still run in the page later. A script needs a
  // document: on a view whose blank page is still on its way (no spare was ready), the call first
  // waits for that page, up to 30 s.
  std::string stringByEvaluatingJavaScriptFromString(const std::string& script);
  // Runs `then` at once when scripts reach the page now, else from the main loop once they do
  // (the dialog gone, the page answering again, a later turn): what the page must be told is not
  // lost to a page that is only slow. Dropped with the view.
  void whenPageAnswers(std::function<void()> then);
  // Runs `source` at the start of every document loaded after the call, in every frame, before
  // the page's own scripts (a document that the engine makes without loading, such as a new
  // frame's first blank one, may go without it).
  void addDocumentStartScript(const std::string& source);
  // Takes the page's window.webkit.messageHandlers.<name>.postMessage(body) from every frame of
  // every document. The handler runs as the message arrives, before anything the page did after
  // posting it reaches this side (its navigations, a script's answer), also while this view waits
  // on the engine for a script's answer: it should only record what it is told. Bodies over 64 KiB
  // arrive as nil. A name is registered once; a second registration replaces the handler.
  using MessageHandler = std::function<void(const ns::Value& body)>;
  void addScriptMessageHandler(const std::string& name, MessageHandler handler);
  ns::Duration evaluationTimeout() const { return evaluationTimeout_; }
  void setEvaluationTimeout(ns::Duration d) { evaluationTimeout_ = d; }

  std::string userAgent() const;
  // What a view made now reports as its user agent (its navigator.userAgent): the defaults'
  // "UserAgent" when set, else the engine's own. Starts no web process.
  static std::string freshUserAgent();
  // What the page shows now (for the view renderer); nullptr before it has drawn.
  cg::BitmapPtr pagePixels() const;
  // Whether the current page's first paint shows in pagePixels(): the engine recorded the page's
  // first contentful paint and the view has been drawn since. The page is asked once its load
  // finished; false until it answered, and for a page with nothing to paint.
  bool hasPainted();
  // A PNG picture of the visible page, written to `path`; completion(false) on failure.
  void takeSnapshotPNG(const std::string& path, std::function<void(bool ok)> completion);
  std::shared_ptr<ui::ScrollView> scrollView();

  void setFrame(cg::Rect frame) override;
  void setBounds(cg::Rect bounds) override;
  void setHidden(bool hidden) override;

  // The player's input on the page: each press, touch or key press the display delivers to the
  // view, wherever in the page it lands, since the view was made (PageInput.h).
  void addInputObserver(PageInputObserver observer);
  std::size_t inputHeard() const;

  // The page's alert(), confirm() and prompt() show as the app's own alert (titled with the
  // page's host, buttons 确定 and 取消), whose touches and entry keys are input on the page; a
  // leave confirmation is answered "leave" and an authentication request goes on without
  // credentials, never shown. The alert showing for the page now; nullptr when none shows.
  std::shared_ptr<ui::AlertView> pageDialog() const;

  struct Impl;

 private:
  friend _WebKitWebView* engine::widgetOf(const LegacyWebView& view);
  void resize();

  std::weak_ptr<LegacyWebViewDelegate> delegate_;
  ns::UrlRequest request_;
  ns::UrlResponsePtr response_;
  std::shared_ptr<ui::ScrollView> scrollView_;
  ns::Duration evaluationTimeout_ = std::chrono::seconds(5);
  std::unique_ptr<Impl> impl_;
};

}  // namespace wk
