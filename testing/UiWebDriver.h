// The web-view side of the UI driver, for tests: waits (in real time, bounded) for a page to finish
// loading, evaluates a script and reads its answer, waits for a page condition, taps and types on
// a page as a person does (the display's events delivered to the engine, so the page gets trusted
// events and the view hears the input; an element's centre is found by script, which only reads),
// answers the dialogs of the page's script (the app's alerts the older view shows for them),
// and saves a picture of a web view as PNG to attach to failure messages. Header only, so the
// shared testing library does not depend on the engine; programs that use it link platform_webkit.
// Not a page scripting language: checks are plain scripts evaluated in the page.
#pragma once

#include <charconv>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/webkit/DisplayInput.h"
#include "platform/webkit/LegacyWebView.h"
#include "platform/webkit/ScriptText.h"
#include "platform/webkit/WebView.h"
#include "testing/UiDriver.h"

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

  // Taps the page at a point of the view, as a finger would.
  template <class View>
  bool tapAt(View& view, cg::Point point) {
    return wk::display::tap(view, point);
  }
  // Taps the centre of the first element matching `selector`, in the page or, with
  // `frameSelector`, in that frame's document (one of the page's origin), brought into view
  // first. False when there is no such element or it shows nothing.
  template <class View>
  bool tap(View& view, const std::string& selector, const std::string& frameSelector = "") {
    auto at = centreOf(view, "doc.querySelector(" + wk::quotedForScript(selector) + ")", frameSelector);
    return at && wk::display::tap(view, *at);
  }
  // Puts a finger down on the centre of the element and lifts it, as on a touch screen.
  template <class View>
  bool touch(View& view, const std::string& selector) {
    auto at = centreOf(view, "doc.querySelector(" + wk::quotedForScript(selector) + ")", "");
    return at && wk::display::touch(view, *at);
  }
  // Waits until the older view shows a dialog of the page's script (alert, confirm, prompt) as
  // the app's alert. While one shows the page's script waits for it: read the alert, not the page.
  bool waitForDialog(wk::LegacyWebView& view) {
    return run([&] { return view.pageDialog() != nullptr; });
  }
  // Taps the dialog's button whose title is `text` ("确定", "取消") where it shows, as a finger.
  bool tapDialogButton(wk::LegacyWebView& view, const std::string& text) {
    auto alert = view.pageDialog();
    if (!alert) return false;
    for (long i = 0; i < alert->numberOfButtons(); ++i) {
      if (alert->buttonTitleAtIndex(i) == text) return finger().tap(alert->buttonAtIndex(i));
    }
    return false;
  }
  // Types `keys` into the prompt's entry, key by key.
  bool typeIntoDialog(wk::LegacyWebView& view, const std::string& keys) {
    auto alert = view.pageDialog();
    auto field = alert ? alert->textFieldAtIndex(0) : nullptr;
    return field && finger().typeInto(field, keys);
  }
  // Taps the first button, link or button-like input of the page whose text is `text`.
  template <class View>
  bool tapText(View& view, const std::string& text) {
    auto at = centreOf(view, "Array.prototype.find.call(doc.querySelectorAll("
                             "'button, a, input[type=button], input[type=submit]'), function (e) {"
                             " return (e.textContent || e.value || '').trim() === " +
                                 wk::quotedForScript(text) + "; })",
                       "");
    return at && wk::display::tap(view, *at);
  }
  // Types on the page's focused element, key by key ('\n' is the return key). The view gets
  // the focus and a round trip through the page goes first: the engine takes keys as text only
  // once it has heard from the page which element has the focus.
  template <class View>
  bool type(View& view, const std::string& text) {
    return readyForKeys(view) && wk::display::type(view, text);
  }
  template <class View>
  bool pressReturn(View& view) {
    return readyForKeys(view) && wk::display::pressReturn(view);
  }
  // Taps the element matching `selector`, waits until the page has focused it, then types. The
  // engine sends keys to the page on a path of their own, which can overtake a tap still on its
  // way: without the wait the first keys could land where the focus was before.
  template <class View>
  bool typeInto(View& view, const std::string& selector, const std::string& keys) {
    if (!tap(view, selector)) return false;
    const std::string focused = "String(document.activeElement === document.querySelector(" +
                                wk::quotedForScript(selector) + "))";
    return run([&] { return text(view, focused) == "true"; }) && type(view, keys);
  }
  template <class View>
  bool readyForKeys(View& view) {
    if (!wk::display::focus(view)) return false;
    text(view, "document.activeElement ? document.activeElement.tagName : ''");
    return true;
  }

  // The centre, in the view, of the element that `find` (a script expression over `doc`) gives.
  template <class View>
  std::optional<cg::Point> centreOf(View& view, const std::string& find,
                                    const std::string& frameSelector) {
    const std::string script =
        "(function (frameSelector) {"
        "  var doc = document, frame = null;"
        "  if (frameSelector) {"
        "    frame = document.querySelector(frameSelector);"
        "    try { doc = frame && frame.contentDocument; } catch (e) { doc = null; }"
        "    if (!doc) return '';"
        "  }"
        "  var e = " + find + ";"
        "  if (!e) return '';"
        "  var box = e.getBoundingClientRect();"
        "  var view = doc.defaultView;"
        "  if (box.top < 0 || box.left < 0 || box.bottom > view.innerHeight || box.right > view.innerWidth) {"
        "    e.scrollIntoView({block: 'center', inline: 'center'});"
        "    box = e.getBoundingClientRect();"
        "  }"
        "  if (!box.width || !box.height) return '';"
        "  var x = box.left + box.width / 2, y = box.top + box.height / 2;"
        "  if (frame) {"
        "    var outer = frame.getBoundingClientRect();"
        "    x += outer.left + frame.clientLeft;"
        "    y += outer.top + frame.clientTop;"
        "  }"
        "  return x + ',' + y;"
        "})(" + wk::quotedForScript(frameSelector) + ")";
    const std::string answer = text(view, script);
    // Read without the process locale: the page writes a point as the decimal mark.
    double x = 0, y = 0;
    const char* end = answer.data() + answer.size();
    auto first = std::from_chars(answer.data(), end, x);
    if (first.ec != std::errc() || first.ptr == end || *first.ptr != ',') return std::nullopt;
    if (std::from_chars(first.ptr + 1, end, y).ec != std::errc()) return std::nullopt;
    return cg::Point{x, y};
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
  // The view layer's touches and keys, on the application as it runs.
  static UiDriver finger() { return UiDriver(UiDriver::Attached{}); }
  std::string text(wk::WebView& view, const std::string& script) {
    const ns::Value answer = evaluate(view, script);
    return answer.asString() ? *answer.asString() : std::string();
  }
  std::string text(wk::LegacyWebView& view, const std::string& script) {
    return view.stringByEvaluatingJavaScriptFromString(script);
  }

  bool run(const std::function<bool()>& predicate) {
    return ns::RunLoop::main()->runUntil(predicate, timeout_);
  }

  ns::Duration timeout_;
};

}  // namespace testkit
