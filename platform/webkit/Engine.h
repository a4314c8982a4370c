// Shared plumbing of the web views over WebKitGTK: the web context of the app home (data and
// cache folders inside it, custom schemes that never reach the network), the user agent default,
// and conversions from the engine's values and errors to ours. Internal to platform/webkit: the
// public headers include no GLib, GTK or WebKit header.
#pragma once

#include <webkit2/webkit2.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Geometry.h"
#include "platform/net/UrlResponse.h"
#include "platform/webkit/PageInput.h"
#include "platform/webkit/UserContentController.h"

namespace wk {
class WebView;
class LegacyWebView;
}  // namespace wk

namespace wk::engine {

// The web context of the current app home, made on first use (one per app home).
WebKitWebContext* webContext();

// Hands the cookies of the shared URL-loading jar to the web context, then runs `then` (at once
// when the jar is empty, else from the main context once the engine took them all).
void pushCookies(std::function<void()> then);
// Takes the engine's cookies for `uri` back into the shared jar.
void pullCookies(const std::string& uri);

// A PNG picture of the view's visible page written to `path`; `done(ok)` runs on the main loop.
void snapshotPNG(WebKitWebView* view, const std::string& path, std::function<void(bool ok)> done);

// The main frame's info for a page at `url`: the engine does not say which frame acted.
FrameInfo mainFrameInfo(const std::optional<ns::Url>& url);

// The registration or persistent user-defaults value "UserAgent", or "" when there is none.
std::string defaultUserAgent();

// The engine's response as the platform's: an HTTP answer (status code above 0) with its status and
// header fields, else a plain response with the engine's MIME type. nullptr without a URL.
std::shared_ptr<ns::UrlResponse> responseFrom(WebKitURIResponse* response);

// A script value as a dynamic value (any kind: text, number, boolean, null, array, dictionary).
// undefined gives nil. Sets `tooLarge` (and gives nil) when its JSON form exceeds `maxBytes`.
ns::Value valueFromJs(JSCValue* value, std::size_t maxBytes, bool* tooLarge = nullptr);

// The engine's error as the platform's: URL loading failures in NSURLErrorDomain with their
// codes, policy stops in WebKitErrorDomain; the failing URL in the user info. A request that never
// reached the server (refused: cannot connect; no such host) keeps apart from one cut (connection
// lost) or timed out after it went out; a failure that says neither is unknown (-1).
ns::ErrorPtr errorFromGError(const GError* error, const std::string& failingUrl);

// The text of a script error ("" when none).
std::string describe(const GError* error);

// Every view lives in an off-screen window of its own, sized like the view and shown while the
// view is not hidden. `hostInWindow` takes a view already ref-sunk and gives its new window.
GtkWidget* hostInWindow(WebKitWebView* view);
void resizeHost(GtkWidget* window, WebKitWebView* view, cg::Size size);
void showHost(GtkWidget* window, bool shown);
// What the window shows now, as premultiplied pixels; nullptr while it has drawn nothing.
cg::BitmapPtr hostPixels(GtkWidget* window);
// An engine decision held until our delegate answers; unanswered ones are ignored when dropped.
struct PolicyDecision {
  WebKitPolicyDecision* decision;
  bool answered = false;
  explicit PolicyDecision(WebKitPolicyDecision* d)
      : decision(WEBKIT_POLICY_DECISION(g_object_ref(d))) {}
  ~PolicyDecision() {
    answer(false);
    g_object_unref(decision);
  }
  PolicyDecision(const PolicyDecision&) = delete;
  PolicyDecision& operator=(const PolicyDecision&) = delete;
  void answer(bool allow) {
    if (answered) return;
    answered = true;
    if (allow) {
      webkit_policy_decision_use(decision);
    } else {
      webkit_policy_decision_ignore(decision);
    }
  }
};

// A script dialog held until the panel's completion; closed with the default answer if dropped.
struct ScriptDialog {
  WebKitScriptDialog* dialog;
  bool closed = false;
  explicit ScriptDialog(WebKitScriptDialog* d) : dialog(webkit_script_dialog_ref(d)) {}
  ~ScriptDialog() {
    close();
    webkit_script_dialog_unref(dialog);
  }
  ScriptDialog(const ScriptDialog&) = delete;
  ScriptDialog& operator=(const ScriptDialog&) = delete;
  void close() {
    if (closed) return;
    closed = true;
    webkit_script_dialog_close(dialog);
  }
};

// Tells when the current page's first paint shows in the view's window (what hostPixels reads):
// the engine has recorded the page's first contentful paint, two more frames have run (so the
// painted frame has reached this side), and the window has been drawn after that. A view that
// starts or commits a load starts over, and answers false while it loads. The page is asked once,
// when `painted` is first called after its load; a page with nothing to paint never answers.
// Main thread.
class PaintWatch {
 public:
  PaintWatch(WebKitWebView* view, GtkWidget* window);
  ~PaintWatch();
  PaintWatch(const PaintWatch&) = delete;
  PaintWatch& operator=(const PaintWatch&) = delete;

  // The view started or committed a load.
  void restart();
  bool painted();

 private:
  enum class Phase { NotAsked, Asking, Drawing, Shown };
  struct Ask;  // one question to the page, owned by its answer callback
  void ask();
  void forget();
  static void onAnswer(GObject* source, GAsyncResult* result, gpointer data);
  static gboolean onDamage(GtkWidget*, GdkEvent*, gpointer data);

  WebKitWebView* view_;
  GtkWidget* window_;
  gulong damage_ = 0;
  Ask* asking_ = nullptr;
  Phase phase_ = Phase::NotAsked;
};

// Hears the input the display delivers into a view (presses, touches, key presses) and tells the
// observers added, whatever widget under the finger or with the keyboard focus takes it: the
// page, any frame of it, or a widget the engine shows inside the view. Presses (any button) and
// touches are heard in the capture phase on the engine widget, before any of its children handles
// them; keys on the view's own window, which holds nothing but the view. Main thread.
class InputWatch {
 public:
  InputWatch(WebKitWebView* view, GtkWidget* window);
  ~InputWatch();
  InputWatch(const InputWatch&) = delete;
  InputWatch& operator=(const InputWatch&) = delete;

  void add(PageInputObserver observer);
  std::size_t heard() const { return heard_; }
  // Input the player gave the page through what the view shows for it outside the engine's
  // widget (the app's alert of a page's script dialog).
  void tell(PageInput input);

 private:
  static void onPressed(GtkGestureMultiPress* gesture, gint, gdouble, gdouble, gpointer data);
  static gboolean onKey(GtkEventControllerKey*, guint, guint, GdkModifierType, gpointer data);

  GtkGesture* presses_;
  GtkEventController* keys_;
  std::vector<PageInputObserver> observers_;
  std::size_t heard_ = 0;
};

// The engine widget of a view, for the display's stand-in (DisplayInput).
WebKitWebView* widgetOf(const WebView& view);
WebKitWebView* widgetOf(const LegacyWebView& view);

// Connects the answers a phone's web view gives the engine's own questions, which it never shows:
// an authentication request goes on without credentials (the page shows the server's reply), no
// context menu opens, a page's print prints nothing, and a file or colour chooser ends with
// nothing chosen. Gives the handlers' ids (disconnected by destroyHost with the others).
std::vector<gulong> answerEngineQuestions(WebKitWebView* view);

// Disconnects the view's handlers, stops its load and destroys the window and the view.
void destroyHost(GtkWidget* window, WebKitWebView* view, const std::vector<gulong>& handlers);

}  // namespace wk::engine
