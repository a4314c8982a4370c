// Page load to first script message, and page-to-native-and-back round trips: through our web
// view (events through the main run loop, bodies converted to values) against the same work done
// with the engine's C API directly on GLib's main context. Run under a display (xvfb-run).
#include <benchmark/benchmark.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <memory>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "platform/webkit/MainContext.h"
#include "platform/webkit/WebView.h"

namespace {

using namespace std::chrono_literals;

// Defines ping before posting "ready", so once the first message has arrived native code can call
// ping. Both bodies are JSON text rather than objects, so the native side receives a string.
const char* kPage = R"(<script>
  const port = window.webkit.messageHandlers.bench;
  window.ping = (n) => port.postMessage(JSON.stringify({action: "pong", n}));
  port.postMessage(JSON.stringify({action: "ready"}));
</script>)";

// Upper bound for echoing, shared by both sides so they do equal work. ping(0) brings message 1,
// which sends ping(1), and so on; message 1000 sends ping(1000), and message 1001 is not echoed,
// which ends the chain.
constexpr int kRoundTrips = 1000;

// --- ours ------------------------------------------------------------------------------------

struct Counter : wk::ScriptMessageHandler {
  int messages = 0;
  // Weak, so the handler does not keep the view alive; once the view is gone, lock() gives null
  // and no ping is sent.
  std::weak_ptr<wk::WebView> view;
  // Stays false while the page loads, so its "ready" message does not start a chain of pings.
  bool echo = false;
  void userContentControllerDidReceiveScriptMessage(const std::shared_ptr<wk::UserContentController>&,
                                                    const wk::ScriptMessage& message) override {
    ++messages;
    benchmark::DoNotOptimize(message.body.asString());
    if (echo && messages <= kRoundTrips) {
      if (auto v = view.lock()) v->evaluateJavaScript("ping(" + std::to_string(messages) + ")", nullptr);
    }
  }
};

struct Ours {
  std::shared_ptr<Counter> counter = std::make_shared<Counter>();
  std::shared_ptr<wk::WebView> view;
  Ours() {
    auto config = std::make_shared<wk::WebViewConfiguration>();
    // The name must match messageHandlers.bench in kPage, or the page's posts never reach the
    // counter.
    config->userContentController->addScriptMessageHandler(counter, "bench");
    view = std::make_shared<wk::WebView>(cg::Rect{0, 0, 320, 480}, config);
    counter->view = view;
  }
  bool waitFor(int messages) {
    // The count only grows in the handler, which runs from this loop, so waiting has to pump the
    // loop rather than sleep.
    return ns::RunLoop::main()->runUntil([&] { return counter->messages >= messages; }, 60s);
  }
};

void BM_OursLoadToFirstMessage(benchmark::State& state) {
  wk::MainContext::install();
  for (auto _ : state) {
    // Built and destroyed inside the timed loop, so each measurement includes creating and tearing
    // down the view as well as the load.
    Ours ours;
    ours.view->loadHTMLString(kPage, std::nullopt);
    if (!ours.waitFor(1)) state.SkipWithError("no message");
  }
}

void BM_OursRoundTrips(benchmark::State& state) {
  wk::MainContext::install();
  Ours ours;
  ours.view->loadHTMLString(kPage, std::nullopt);
  // The load is outside the timing. An error set here keeps the loop below from running its body.
  if (!ours.waitFor(1)) state.SkipWithError("no page");
  for (auto _ : state) {
    // Reset before the first ping, so "ready" or the previous iteration's 1001 messages do not
    // count towards this wait.
    ours.counter->messages = 0;
    ours.counter->echo = true;
    ours.view->evaluateJavaScript("ping(0)", nullptr);
    if (!ours.waitFor(kRoundTrips + 1)) state.SkipWithError("round trips stopped");
  }
  state.SetItemsProcessed(state.iterations() * kRoundTrips);
}

// --- the engine's C API directly ---------------------------------------------------------------

struct Raw {
  // Borrowed from rawContext() and shared by successive Raw objects, so the destructor leaves it
  // alone.
  WebKitWebContext* context;
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  WebKitWebView* view;
  GtkWidget* window = gtk_offscreen_window_new();
  int messages = 0;
  bool echo = false;

  explicit Raw(WebKitWebContext* ctx) : context(ctx) {
    webkit_user_content_manager_register_script_message_handler(manager, "bench");
    g_signal_connect(manager, "script-message-received::bench", G_CALLBACK(onMessage), this);
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                        manager, "settings", settings, nullptr));
    // The view holds its own reference to the settings, so the one from webkit_settings_new is
    // dropped here.
    g_object_unref(settings);
    gtk_widget_set_size_request(GTK_WIDGET(view), 320, 480);
    // The container takes over the view's floating reference, which is why the destructor destroys
    // the window and never unrefs the view.
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show_all(window);
  }
  ~Raw() {
    // Comes first because the handler carries a raw pointer to this object; a later signal from a
    // manager that something else still holds would use it after destruction.
    g_signal_handlers_disconnect_by_data(manager, this);
    gtk_widget_destroy(window);
    g_object_unref(manager);
  }
  static void onMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* raw = static_cast<Raw*>(data);
    ++raw->messages;
    char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
    benchmark::DoNotOptimize(text);
    g_free(text);
    if (raw->echo && raw->messages <= kRoundTrips) {
      std::string script = "ping(" + std::to_string(raw->messages) + ")";
      // Length -1 means the script is NUL-terminated. No callback is passed, since the answer
      // comes back as a script message.
      webkit_web_view_evaluate_javascript(raw->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                          nullptr);
    }
  }
  bool waitFor(int count) {
    auto deadline = std::chrono::steady_clock::now() + 60s;
    while (messages < count && std::chrono::steady_clock::now() < deadline) {
      // Null selects the default main context, and TRUE sleeps until a source is ready instead of
      // spinning.
      g_main_context_iteration(nullptr, TRUE);
    }
    return messages >= count;
  }
};

WebKitWebContext* rawContext() {
  // Made on the first call and kept for the process, so its creation stays outside the timed
  // loops.
  static WebKitWebContext* context = [] {
    wk::MainContext::install();  // GTK started the same way
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
    WebKitWebContext* ctx = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    return ctx;
  }();
  return context;
}

void BM_RawLoadToFirstMessage(benchmark::State& state) {
  auto* context = rawContext();
  for (auto _ : state) {
    Raw raw(context);
    webkit_web_view_load_html(raw.view, kPage, nullptr);
    if (!raw.waitFor(1)) state.SkipWithError("no message");
  }
}

void BM_RawRoundTrips(benchmark::State& state) {
  Raw raw(rawContext());
  webkit_web_view_load_html(raw.view, kPage, nullptr);
  if (!raw.waitFor(1)) state.SkipWithError("no page");
  for (auto _ : state) {
    raw.messages = 0;
    raw.echo = true;
    webkit_web_view_evaluate_javascript(raw.view, "ping(0)", -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!raw.waitFor(kRoundTrips + 1)) state.SkipWithError("round trips stopped");
  }
  // Counts 1000 items per iteration, the same as our side, so the two rates compare directly.
  state.SetItemsProcessed(state.iterations() * kRoundTrips);
}

}  // namespace

BENCHMARK(BM_RawLoadToFirstMessage)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_OursLoadToFirstMessage)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_RawRoundTrips)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OursRoundTrips)->Unit(benchmark::kMillisecond)->Iterations(5);
