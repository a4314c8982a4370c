// The web-view side of the UI driver, for tests: waits (in real time, bounded) for a page to finish
// loading, evaluates a script and reads its answer, waits for a page condition, and saves a
// picture of a web view as PNG to attach to failure messages. Header only, so the shared testing
// library does not depend on the engine; programs that use it link platform_webkit.
// Not a page scripting language: checks are plain scripts evaluated in the page.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/webkit/LegacyWebView.h"
#include "platform/webkit/WebView.h"

namespace testkit {

class UiWebDriver {
 public:
  explicit UiWebDriver(ns::Duration timeout = std::chrono::seconds(20)) : timeout_(timeout) {}

  ns::Duration timeout() const { return timeout_; }

  // True once the page whose address contains `urlPart` has finished loading.
  bool waitForLoad(wk::WebView& view, const std::string& urlPart = "") {
    return run([&] {
      auto url = view.URL();
      if (view.isLoading() || !url || url->absoluteString().find(urlPart) == std::string::npos) return false;
      return evaluate(view, "document.readyState") == ns::Value("complete");
    });
  }
  bool waitForLoad(wk::LegacyWebView& view, const std::string& urlPart = "") {
    return run([&] {
      auto& url = view.request().URL();
      if (view.isLoading() || !url || url->absoluteString().find(urlPart) == std::string::npos) return false;
      return view.stringByEvaluatingJavaScriptFromString("document.readyState") == "complete";
    });
  }

  // The script's value; nil with `error` set when it failed or gave no answer in time.
  ns::Value evaluate(wk::WebView& view, const std::string& script, ns::ErrorPtr* error = nullptr) {
    struct Answer {
      bool done = false;
      ns::Value value;
      ns::ErrorPtr error;
    };
    auto answer = std::make_shared<Answer>();
    view.evaluateJavaScript(script, [answer](const ns::Value& value, const ns::ErrorPtr& e) {
      answer->value = value;
      answer->error = e;
      answer->done = true;
    });
    run([&] { return answer->done; });
    if (error) *error = answer->error;
    return answer->value;
  }
  std::string evaluate(wk::LegacyWebView& view, const std::string& script) {
    return view.stringByEvaluatingJavaScriptFromString(script);
  }

  // True once the script's value is truthy (true, a non-zero number, a non-empty text).
  bool waitForScript(wk::WebView& view, const std::string& script) {
    return run([&] { return evaluate(view, "!!(" + script + ")").boolValue(); });
  }

  // Writes the visible page as PNG; true when the file was written.
  template <class View>
  bool savePng(View& view, const std::string& path) {
    auto result = std::make_shared<int>(-1);
    view.takeSnapshotPNG(path, [result](bool ok) { *result = ok ? 1 : 0; });
    run([&] { return *result >= 0; });
    return *result == 1;
  }

 private:
  bool run(const std::function<bool()>& predicate) {
    return ns::RunLoop::main()->runUntil(predicate, timeout_);
  }

  ns::Duration timeout_;
};

}  // namespace testkit
