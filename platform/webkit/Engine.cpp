#include "platform/webkit/Engine.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string_view>

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpCookieStorage.h"
#include "platform/net/UrlError.h"
#include "platform/webkit/CustomSchemes.h"
#include "platform/webkit/MainContext.h"

namespace wk {

namespace {

std::set<std::string>& schemeSet() {
  // The bridges and quit addresses of the pages the system shows.
  static std::set<std::string> schemes = {
      "paylanejsbridge", "sdklite",       "paylane", "paylanes",   "paylanemonitor",
      "paylanereport",   "paylanebridge", "hybrid",  "ayjsbridge", "tavik"};
  return schemes;
}

std::map<std::string, WebKitWebContext*>& contexts() {
  // Web contexts live for the process, like the engine's own default context.
  static auto* map = new std::map<std::string, WebKitWebContext*>();
  return *map;
}

#if defined(__SANITIZE_THREAD__)
// The script engine's collector in this process stops the thread it scans with a signal and waits
// for its answer. The thread checker holds a signal back until the thread reaches a call it
// intercepts, and the main thread, parked in the engine for the heap the collector holds, never
// answers: both wait for ever. This process keeps only the values of the pages' scripts (those
// run in the web process, which is not instrumented and keeps its collector), so under the checker
// it goes without collection. Set before main: the engine reads its options once, at its start.
[[maybe_unused]] const bool scriptCollectorOff = jsc_options_set_boolean("useGC", FALSE);
#endif

void answerCustomScheme(WebKitURISchemeRequest* request, gpointer) {
  GError* error = g_error_new_literal(WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED,
                                      "custom scheme: not loaded");
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void addScheme(WebKitWebContext* context, const std::string& scheme) {
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), answerCustomScheme, nullptr,
                                         nullptr);
}

}  // namespace

void registerCustomScheme(const std::string& scheme) {
  if (scheme.empty() || !schemeSet().insert(scheme).second) return;
  for (auto& [root, context] : contexts()) addScheme(context, scheme);
}

std::vector<std::string> customSchemes() { return {schemeSet().begin(), schemeSet().end()}; }

namespace engine {

WebKitWebContext* webContext() {
  MainContext::install();
  auto home = ns::AppHome::current();
  auto& map = contexts();
  auto it = map.find(home->root());
  if (it != map.end()) return it->second;
  std::string data = home->library() + "/WebKit";
  std::string cache = home->caches() + "/WebKit";
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  for (const auto& scheme : schemeSet()) addScheme(context, scheme);
  map.emplace(home->root(), context);
  return context;
}

namespace {

WebKitCookieManager* cookieManager() {
  return webkit_website_data_manager_get_cookie_manager(
      webkit_web_context_get_website_data_manager(webContext()));
}

}  // namespace

void pushCookies(std::function<void()> then) {
  auto cookies = ns::HttpCookieStorage::sharedHTTPCookieStorage()->cookies();
  if (cookies.empty()) {
    then();
    return;
  }
  struct Batch {
    std::size_t left;
    std::function<void()> then;
  };
  auto* batch = new Batch{cookies.size(), std::move(then)};
  WebKitCookieManager* manager = cookieManager();
  for (const auto& cookie : cookies) {
    SoupCookie* soup =
        soup_cookie_new(cookie.name.c_str(), cookie.value.c_str(), cookie.domain.c_str(),
                        cookie.path.empty() ? "/" : cookie.path.c_str(), -1);
    soup_cookie_set_secure(soup, cookie.secure);
    if (cookie.expiresDate > 0) {
      GDateTime* expires = g_date_time_new_from_unix_utc(cookie.expiresDate);
      soup_cookie_set_expires(soup, expires);
      g_date_time_unref(expires);
    }
    webkit_cookie_manager_add_cookie(
        manager, soup, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
          auto* batch = static_cast<Batch*>(data);
          if (--batch->left > 0) return;
          auto then = std::move(batch->then);
          delete batch;
          then();
        },
        batch);
    soup_cookie_free(soup);
  }
}

void pullCookies(const std::string& uri) {
  if (uri.rfind("http", 0) != 0) return;
  webkit_cookie_manager_get_cookies(
      cookieManager(), uri.c_str(), nullptr,
      [](GObject* source, GAsyncResult* result, gpointer) {
        GList* list = webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(source),
                                                               result, nullptr);
        auto storage = ns::HttpCookieStorage::sharedHTTPCookieStorage();
        for (GList* item = list; item; item = item->next) {
          auto* soup = static_cast<SoupCookie*>(item->data);
          ns::HttpCookie cookie;
          cookie.name = soup_cookie_get_name(soup);
          cookie.value = soup_cookie_get_value(soup);
          cookie.domain = soup_cookie_get_domain(soup);
          cookie.path = soup_cookie_get_path(soup);
          cookie.secure = soup_cookie_get_secure(soup);
          if (GDateTime* expires = soup_cookie_get_expires(soup))
            cookie.expiresDate = g_date_time_to_unix(expires);
          storage->setCookie(cookie);
        }
        g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
      },
      nullptr);
}

void snapshotPNG(WebKitWebView* view, const std::string& path, std::function<void(bool ok)> done) {
  struct Call {
    std::string path;
    std::function<void(bool)> done;
  };
  webkit_web_view_get_snapshot(
      view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Call> call(static_cast<Call*>(data));
        GError* error = nullptr;
        cairo_surface_t* surface =
            webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
        bool ok = surface &&
                  cairo_surface_write_to_png(surface, call->path.c_str()) == CAIRO_STATUS_SUCCESS;
        if (surface) cairo_surface_destroy(surface);
        if (error) g_error_free(error);
        ns::RunLoop::main()->post([done = std::move(call->done), ok] {
          if (done) done(ok);
        });
      },
      new Call{path, std::move(done)});
}

FrameInfo mainFrameInfo(const std::optional<ns::Url>& url) {
  FrameInfo info;
  if (!url) return info;
  info.request = ns::UrlRequest(*url);
  if (!url->host().empty()) {
    info.securityOrigin = url->scheme();
    info.securityOrigin += "://";
    info.securityOrigin += url->host();
    if (auto port = url->port()) {
      info.securityOrigin += ':';
      info.securityOrigin += std::to_string(*port);
    }
  }
  return info;
}

std::string defaultUserAgent() {
  auto text = ns::UserDefaults::standardUserDefaults()->stringForKey("UserAgent");
  return text ? *text : std::string();
}

std::shared_ptr<ns::UrlResponse> responseFrom(WebKitURIResponse* response) {
  if (!response) return nullptr;
  const char* uri = webkit_uri_response_get_uri(response);
  auto url = ns::Url::URLWithLoadedString(uri ? uri : "");
  if (!url) return nullptr;
  if (webkit_uri_response_get_status_code(response) > 0) {
    ns::HttpHeaders fields;
    if (SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response)) {
      SoupMessageHeadersIter iter;
      soup_message_headers_iter_init(&iter, headers);
      const char* name = nullptr;
      const char* value = nullptr;
      while (soup_message_headers_iter_next(&iter, &name, &value)) fields.add(name, value);
    }
    return std::make_shared<ns::HttpUrlResponse>(
        *url, static_cast<int>(webkit_uri_response_get_status_code(response)), std::move(fields));
  }
  const char* mime = webkit_uri_response_get_mime_type(response);
  return std::make_shared<ns::UrlResponse>(
      *url, mime ? std::optional<std::string>(mime) : std::nullopt,
      static_cast<std::int64_t>(webkit_uri_response_get_content_length(response)), std::nullopt);
}

ns::Value valueFromJs(JSCValue* value, std::size_t maxBytes, bool* tooLarge) {
  if (tooLarge) *tooLarge = false;
  if (!value || jsc_value_is_undefined(value)) return {};
  if (jsc_value_is_null(value)) return ns::Value::null();
  if (jsc_value_is_string(value)) {
    // Texts are the common body: taken as they are, without a JSON round trip.
    char* text = jsc_value_to_string(value);
    std::string out = text ? text : "";
    g_free(text);
    if (out.size() > maxBytes) {
      if (tooLarge) *tooLarge = true;
      return {};
    }
    return ns::Value(std::move(out));
  }
  if (jsc_value_is_boolean(value)) return ns::Value(static_cast<bool>(jsc_value_to_boolean(value)));
  char* json = jsc_value_to_json(value, 0);
  if (!json) return {};  // functions and other values JSON cannot carry
  std::string_view text(json);
  ns::Value out;
  if (text.size() > maxBytes) {
    if (tooLarge) *tooLarge = true;
  } else {
    out = ns::JSONSerialization::JSONObjectWithData(text, ns::JSONReadingFragmentsAllowed);
  }
  g_free(json);
  return out;
}

std::string describe(const GError* error) { return error && error->message ? error->message : ""; }

namespace {

// A network failure of the engine's loader, by what it says about the request: one that never
// reached the server (refused, no route, no such host) is told from one cut or timed out after it
// was sent, which the server may have acted on. What we do not know stays unknown, never "did not
// reach".
int urlCodeOfIoError(int code) {
  switch (code) {
    case G_IO_ERROR_CANCELLED:
      return ns::kUrlErrorCancelled;
    case G_IO_ERROR_TIMED_OUT:
      return ns::kUrlErrorTimedOut;
    case G_IO_ERROR_HOST_NOT_FOUND:
      return ns::kUrlErrorCannotFindHost;
    case G_IO_ERROR_CONNECTION_REFUSED:
    case G_IO_ERROR_HOST_UNREACHABLE:
      return ns::kUrlErrorCannotConnectToHost;
    case G_IO_ERROR_NETWORK_UNREACHABLE:
      return ns::kUrlErrorNotConnectedToInternet;
    case G_IO_ERROR_PARTIAL_INPUT:      // the answer stopped short of what it announced
    case G_IO_ERROR_CONNECTION_CLOSED:  // reset or closed by the server
    case G_IO_ERROR_NOT_CONNECTED:
    case G_IO_ERROR_CLOSED:
      return ns::kUrlErrorNetworkConnectionLost;
    default:
      return ns::kUrlErrorUnknown;
  }
}

int urlCodeOfSessionError(int code) {
  switch (code) {
    case SOUP_SESSION_ERROR_PARSING:
      return ns::kUrlErrorCannotParseResponse;
    case SOUP_SESSION_ERROR_ENCODING:
      return ns::kUrlErrorCannotDecodeContentData;
    case SOUP_SESSION_ERROR_TOO_MANY_REDIRECTS:
      return ns::kUrlErrorHTTPTooManyRedirects;
    case SOUP_SESSION_ERROR_REDIRECT_NO_LOCATION:
    case SOUP_SESSION_ERROR_REDIRECT_BAD_URI:
      return ns::kUrlErrorBadServerResponse;
    default:
      return ns::kUrlErrorUnknown;
  }
}

}  // namespace

ns::ErrorPtr errorFromGError(const GError* error, const std::string& failingUrl) {
  int code = ns::kUrlErrorUnknown;
  if (error) {
    if (error->domain == WEBKIT_POLICY_ERROR) {
      ns::Dictionary info{{ns::LocalizedDescriptionKey, ns::Value(describe(error))},
                          {ns::URLErrorFailingURLStringErrorKey, ns::Value(failingUrl)}};
      return ns::Error::errorWithDomain("WebKitErrorDomain", error->code, std::move(info));
    }
    if (error->domain == WEBKIT_NETWORK_ERROR) {
      switch (error->code) {
        case WEBKIT_NETWORK_ERROR_CANCELLED:
          code = ns::kUrlErrorCancelled;
          break;
        case WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST:
          code = ns::kUrlErrorFileDoesNotExist;
          break;
        case WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL:
          code = ns::kUrlErrorUnsupportedURL;
          break;
        default:
          break;  // a transport failure says nothing of how far the request went
      }
    } else if (error->domain == G_IO_ERROR) {
      code = urlCodeOfIoError(error->code);
    } else if (error->domain == G_RESOLVER_ERROR) {
      code = ns::kUrlErrorCannotFindHost;
    } else if (error->domain == SOUP_SESSION_ERROR) {
      code = urlCodeOfSessionError(error->code);
    } else if (error->domain == G_TLS_ERROR) {
      code = error->code == G_TLS_ERROR_EOF ? ns::kUrlErrorNetworkConnectionLost
                                            : ns::kUrlErrorSecureConnectionFailed;
    }
  }
  return ns::makeUrlError(code, failingUrl);
}

GtkWidget* hostInWindow(WebKitWebView* view) {
  GtkWidget* window = gtk_offscreen_window_new();
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  return window;
}

void resizeHost(GtkWidget* window, WebKitWebView* view, cg::Size size) {
  int width = std::max(1, static_cast<int>(std::lround(size.width)));
  int height = std::max(1, static_cast<int>(std::lround(size.height)));
  gtk_widget_set_size_request(GTK_WIDGET(view), width, height);
  gtk_window_resize(GTK_WINDOW(window), width, height);
}

void showHost(GtkWidget* window, bool shown) {
  if (shown) {
    gtk_widget_show_all(window);
  } else {
    gtk_widget_hide(window);
  }
}

cg::BitmapPtr hostPixels(GtkWidget* window) {
  if (!window || !gtk_widget_get_visible(window)) return nullptr;
  cairo_surface_t* shown = gtk_offscreen_window_get_surface(GTK_OFFSCREEN_WINDOW(window));
  if (!shown) return nullptr;
  const int width = gtk_widget_get_allocated_width(window);
  const int height = gtk_widget_get_allocated_height(window);
  if (width <= 0 || height <= 0) return nullptr;
  // Copied into an image surface: the window's own may live on the display server.
  cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(copy);
  cairo_set_source_surface(cr, shown, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(copy);
  const int stride = cairo_image_surface_get_stride(copy);
  const unsigned char* data = cairo_image_surface_get_data(copy);
  std::vector<std::uint8_t> bytes(data, data + static_cast<std::size_t>(stride) * height);
  cairo_surface_destroy(copy);
  return cg::Bitmap::create(static_cast<std::size_t>(width), static_cast<std::size_t>(height),
                            static_cast<std::size_t>(stride), cg::BitmapDisplayAlpha,
                            std::move(bytes));
}

// The page answers once its first contentful paint is recorded and two frames have run since:
// a frame is drawn only after this side has taken the one before it.
constexpr const char* kFirstPaintScript = R"(
await new Promise((resolve) => {
  const frames = (n) => (n ? requestAnimationFrame(() => frames(n - 1)) : resolve());
  if (performance.getEntriesByType("paint").length) return frames(2);
  new PerformanceObserver((list, observer) => {
    observer.disconnect();
    frames(2);
  }).observe({ type: "paint" });
});
return true;
)";

struct PaintWatch::Ask {
  PaintWatch* watch;  // nullptr once the watch moved on or ended
  GCancellable* cancellable = g_cancellable_new();
  ~Ask() { g_object_unref(cancellable); }
};

PaintWatch::PaintWatch(WebKitWebView* view, GtkWidget* window) : view_(view), window_(window) {
  damage_ = g_signal_connect(window_, "damage-event", G_CALLBACK(onDamage), this);
}

PaintWatch::~PaintWatch() {
  forget();
  g_signal_handler_disconnect(window_, damage_);
}

void PaintWatch::restart() {
  forget();
  phase_ = Phase::NotAsked;
}

bool PaintWatch::painted() {
  if (webkit_web_view_is_loading(view_)) return false;
  if (phase_ == Phase::NotAsked) ask();
  return phase_ == Phase::Shown;
}

void PaintWatch::ask() {
  phase_ = Phase::Asking;
  asking_ = new Ask{this};
  webkit_web_view_call_async_javascript_function(view_, kFirstPaintScript, -1, nullptr, nullptr,
                                                 nullptr, asking_->cancellable, onAnswer, asking_);
}

void PaintWatch::forget() {
  if (!asking_) return;
  asking_->watch = nullptr;
  g_cancellable_cancel(asking_->cancellable);
  asking_ = nullptr;
}

void PaintWatch::onAnswer(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Ask> ask(static_cast<Ask*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                          result, &error);
  const bool yes = !error && value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
  if (error) g_error_free(error);
  if (value) g_object_unref(value);
  PaintWatch* watch = ask->watch;
  if (!watch) return;
  watch->asking_ = nullptr;
  if (!yes) {
    watch->phase_ = Phase::NotAsked;  // asked again at the next question
    return;
  }
  // The painted frame is on this side now; the window shows it at its next draw.
  watch->phase_ = Phase::Drawing;
  gtk_widget_queue_draw(GTK_WIDGET(watch->view_));
}

gboolean PaintWatch::onDamage(GtkWidget*, GdkEvent*, gpointer data) {
  auto* watch = static_cast<PaintWatch*>(data);
  if (watch->phase_ == Phase::Drawing) watch->phase_ = Phase::Shown;
  return FALSE;
}

InputWatch::InputWatch(WebKitWebView* view, GtkWidget* window)
    : presses_(gtk_gesture_multi_press_new(GTK_WIDGET(view))),
      keys_(gtk_event_controller_key_new(window)) {
  // Any button, and touches as well as pointer presses; never claimed, so the widget under the
  // finger still gets the press.
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(presses_), 0);
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(presses_), GTK_PHASE_CAPTURE);
  g_signal_connect(presses_, "pressed", G_CALLBACK(onPressed), this);
  // Keys go from the window to its focus widget, past the view's own handlers when a widget
  // inside it (a dialog's entry or button) has the focus: the window hears them all first.
  gtk_event_controller_set_propagation_phase(keys_, GTK_PHASE_CAPTURE);
  g_signal_connect(keys_, "key-pressed", G_CALLBACK(onKey), this);
}

InputWatch::~InputWatch() {
  g_signal_handlers_disconnect_by_data(presses_, this);
  g_signal_handlers_disconnect_by_data(keys_, this);
  g_object_unref(presses_);
  g_object_unref(keys_);
}

void InputWatch::add(PageInputObserver observer) { observers_.push_back(std::move(observer)); }

void InputWatch::tell(PageInput input) {
  ++heard_;
  // A copy: an observer may add another.
  auto observers = observers_;
  for (const auto& observer : observers) {
    if (observer) observer(input);
  }
}

void InputWatch::onPressed(GtkGestureMultiPress* gesture, gint, gdouble, gdouble, gpointer data) {
  // Each press and each finger put down is one (a double press is two).
  GtkGesture* g = GTK_GESTURE(gesture);
  const GdkEvent* event = gtk_gesture_get_last_event(g, gtk_gesture_get_last_updated_sequence(g));
  const bool touch = event && event->type == GDK_TOUCH_BEGIN;
  static_cast<InputWatch*>(data)->tell(touch ? PageInput::Touch : PageInput::Press);
}

gboolean InputWatch::onKey(GtkEventControllerKey*, guint, guint, GdkModifierType, gpointer data) {
  static_cast<InputWatch*>(data)->tell(PageInput::Key);
  return FALSE;
}

std::vector<gulong> answerEngineQuestions(WebKitWebView* view) {
  auto withoutCredentials =
      +[](WebKitWebView*, WebKitAuthenticationRequest* request, gpointer) -> gboolean {
    webkit_authentication_request_authenticate(request, nullptr);
    return TRUE;
  };
  auto noMenu = +[](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                    gpointer) -> gboolean { return TRUE; };
  // The engine's own print dialog runs a loop of its own on a window outside the app's screens:
  // the app would stop for good. Nothing is printed and the page's print() returns at once.
  auto noPrint = +[](WebKitWebView*, WebKitPrintOperation*, gpointer) -> gboolean { return TRUE; };
  // Its file and colour choosers would be windows no player sees: the page gets a cancelled choice.
  auto noFile = +[](WebKitWebView*, WebKitFileChooserRequest* request, gpointer) -> gboolean {
    webkit_file_chooser_request_cancel(request);
    return TRUE;
  };
  auto noColour = +[](WebKitWebView*, WebKitColorChooserRequest* request, gpointer) -> gboolean {
    webkit_color_chooser_request_cancel(request);
    return TRUE;
  };
  return {g_signal_connect(view, "authenticate", G_CALLBACK(withoutCredentials), nullptr),
          g_signal_connect(view, "context-menu", G_CALLBACK(noMenu), nullptr),
          g_signal_connect(view, "print", G_CALLBACK(noPrint), nullptr),
          g_signal_connect(view, "run-file-chooser", G_CALLBACK(noFile), nullptr),
          g_signal_connect(view, "run-color-chooser", G_CALLBACK(noColour), nullptr)};
}

void destroyHost(GtkWidget* window, WebKitWebView* view, const std::vector<gulong>& handlers) {
  for (gulong id : handlers) g_signal_handler_disconnect(view, id);
  webkit_web_view_stop_loading(view);
  gtk_widget_destroy(window);
  g_object_unref(view);
}

}  // namespace engine
}  // namespace wk
