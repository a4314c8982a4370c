// Delegates that record what a web view reports, a bounded wait on the main loop, a page of either
// view kind, and a probe of calls that wait on the engine.
#pragma once

#include <glib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/webkit/LegacyWebView.h"
#include "platform/webkit/WebView.h"
#include "testing/UiWebDriver.h"

namespace webtest {

using namespace std::chrono_literals;

inline bool waitFor(const std::function<bool()>& predicate, ns::Duration timeout = 20s) {
  return ns::RunLoop::main()->runUntil(predicate, timeout);
}

// Whether anything turned the engine's main context (GLib's) since the probe was made: a source
// due at once runs at that context's next turn. Read right after a call, before the app's loop
// runs again, it tells whether the call waited on the engine inside it (the app's loop makes no
// turn meanwhile), whatever the machine's speed.
class EngineTurnProbe {
 public:
  EngineTurnProbe() {
    source_ = g_timeout_add_full(
        G_PRIORITY_HIGH, 0,
        [](gpointer data) -> gboolean {
          **static_cast<std::shared_ptr<bool>*>(data) = true;
          return G_SOURCE_REMOVE;
        },
        new std::shared_ptr<bool>(turned_),
        [](gpointer data) { delete static_cast<std::shared_ptr<bool>*>(data); });
  }
  ~EngineTurnProbe() {
    if (!*turned_) g_source_remove(source_);
  }
  EngineTurnProbe(const EngineTurnProbe&) = delete;
  EngineTurnProbe& operator=(const EngineTurnProbe&) = delete;
  bool turned() const { return *turned_; }

 private:
  std::shared_ptr<bool> turned_ = std::make_shared<bool>(false);
  guint source_ = 0;
};

struct MessageRecorder : wk::ScriptMessageHandler {
  std::vector<wk::ScriptMessage> messages;
  void userContentControllerDidReceiveScriptMessage(const std::shared_ptr<wk::UserContentController>&,
                                                    const wk::ScriptMessage& message) override {
    messages.push_back(message);
  }
};

// Records each step as text ("action <url>", "start", "response <url>", "commit", "finish",
// "fail-provisional <code>", "fail <code>", "terminated"); refuses actions whose URL contains
// `refuse`; holds the decision instead of answering when `holdActions` is set.
struct NavigationRecorder : wk::NavigationDelegate {
  std::vector<std::string> events;
  std::vector<wk::NavigationAction> actions;
  std::string refuse;
  bool holdActions = false;
  std::vector<wk::NavigationActionDecisionHandler> held;
  std::vector<wk::NavigationPtr> navigations;

  void webViewDecidePolicyForNavigationAction(wk::WebView&, const wk::NavigationAction& action,
                                              wk::NavigationActionDecisionHandler decide) override {
    std::string url = action.request.URL() ? action.request.URL()->absoluteString() : "";
    events.push_back("action " + url);
    actions.push_back(action);
    if (holdActions) {
      held.push_back(std::move(decide));
      return;
    }
    bool refused = !refuse.empty() && url.find(refuse) != std::string::npos;
    decide(refused ? wk::NavigationActionPolicy::Cancel : wk::NavigationActionPolicy::Allow);
  }
  void webViewDidStartProvisionalNavigation(wk::WebView&, const wk::NavigationPtr& n) override {
    events.push_back("start");
    navigations.push_back(n);
  }
  void webViewDidFailProvisionalNavigation(wk::WebView&, const wk::NavigationPtr&,
                                           const ns::ErrorPtr& error) override {
    events.push_back("fail-provisional " + std::to_string(error ? error->code() : 0));
  }
  void webViewDecidePolicyForNavigationResponse(wk::WebView&, const wk::NavigationResponse& response,
                                                wk::NavigationResponseDecisionHandler decide) override {
    events.push_back("response " + (response.response ? response.response->URL().absoluteString() : ""));
    decide(wk::NavigationResponsePolicy::Allow);
  }
  void webViewDidCommitNavigation(wk::WebView&, const wk::NavigationPtr&) override { events.push_back("commit"); }
  void webViewDidFinishNavigation(wk::WebView&, const wk::NavigationPtr& n) override {
    events.push_back("finish");
    navigations.push_back(n);
  }
  void webViewDidFailNavigation(wk::WebView&, const wk::NavigationPtr&, const ns::ErrorPtr& error) override {
    events.push_back("fail " + std::to_string(error ? error->code() : 0));
  }
  void webViewWebContentProcessDidTerminate(wk::WebView&) override { events.push_back("terminated"); }

  bool saw(const std::string& event) const {
    for (auto& e : events) {
      if (e == event) return true;
    }
    return false;
  }
  std::size_t count(const std::string& event) const {
    std::size_t n = 0;
    for (auto& e : events) n += e == event;
    return n;
  }
};

// Evaluates and waits for the answer.
struct Evaluated {
  bool done = false;
  ns::Value result;
  ns::ErrorPtr error;
};

inline Evaluated evaluate(wk::WebView& view, const std::string& script) {
  auto out = std::make_shared<Evaluated>();
  view.evaluateJavaScript(script, [out](const ns::Value& r, const ns::ErrorPtr& e) {
    out->result = r;
    out->error = e;
    out->done = true;
  });
  // The view answers within its own evaluation bound; this one only guards against one that never
  // does.
  waitFor([&] { return out->done; }, std::chrono::minutes(3));
  return *out;
}

// A view of either kind with the player's driver, for rows that hold for both: `eval` answers an
// expression's value as its text (String of it) whichever way the view evaluates.
template <class View>
struct AnyViewPage {
  std::shared_ptr<View> view = std::make_shared<View>(cg::Rect{0, 0, 320, 400});
  testkit::UiWebDriver driver;

  std::string eval(const std::string& expression) {
    const std::string script = "String((" + expression + "))";
    if constexpr (std::is_same_v<View, wk::LegacyWebView>) {
      return view->stringByEvaluatingJavaScriptFromString(script);
    } else {
      const ns::Value value = driver.evaluate(*view, script);
      return value.asString() ? *value.asString() : std::string();
    }
  }
  bool waitFor(const std::function<bool()>& predicate) {
    return ns::RunLoop::main()->runUntil(predicate, driver.timeout());
  }
  void load(const std::string& url) { view->loadRequest(ns::UrlRequest::requestWithURL(url)); }
};

}  // namespace webtest
