// What a display server delivers into a web view when a person taps, touches or types: pointer
// motion, button press and release, or a finger put down and lifted, at a point (to the innermost
// window under it: the page's, or a button of a dialog the engine shows over the page), and key
// press and release (to the widget with the keyboard focus). The engine dispatches them to the
// page as trusted DOM events and the view hears them (PageInput.h). Also reads, without any input,
// the widgets the engine would draw inside the view for the page (its own dialogs' buttons and
// entry) and the windows it would open beside the views (a menu, a chooser), so a check can tell
// that none shows, and closes those windows so that a check never waits on one. For the UI
// driver, the scripted player and checks; nothing of the app delivers input itself.
// Main thread. Points are in the view's own coordinates.
#pragma once

#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"

namespace wk {

class WebView;
class LegacyWebView;

namespace display {

// False, delivering nothing, when the view does not show or the point is outside it. `button`
// is the pointer's button (1 the primary, 2 the middle, 3 the secondary).
bool tap(WebView& view, cg::Point point, unsigned button = 1);
bool tap(LegacyWebView& view, cg::Point point, unsigned button = 1);
// A finger put down and lifted at the point, as a touch screen delivers it.
bool touch(WebView& view, cg::Point point);
bool touch(LegacyWebView& view, cg::Point point);
// Key press and release for each character of `text` (UTF-8), to the page's focused element.
// False, delivering nothing, when the view does not show or a character has no key.
bool type(WebView& view, const std::string& text);
bool type(LegacyWebView& view, const std::string& text);
// Gives the view the keyboard focus, as the display does before the first key of a person's
// typing (a widget inside the view that has the focus, such as a dialog's entry, keeps it); false
// when the view does not show.
bool focus(WebView& view);
bool focus(LegacyWebView& view);
// The return key.
bool pressReturn(WebView& view);
bool pressReturn(LegacyWebView& view);

// A control the engine shows inside the view for the page (a dialog's button or entry),
// with its text as shown (a button's label, an entry's content) and its frame in the view.
struct EngineControl {
  enum class Kind { Button, Entry };
  Kind kind;
  std::string text;
  cg::Rect frame;
};
// The controls shown now, in the engine's order; empty when the engine shows none. Reads only.
std::vector<EngineControl> engineControls(WebView& view);
std::vector<EngineControl> engineControls(LegacyWebView& view);

// The windows mapped on the display besides the views' own (each view lives in an off-screen
// window of its own): a menu or dialog the engine opened outside the app (a context menu, a print,
// file or colour chooser, a list), by the toolkit's type name of the window and of what it holds
// ("GtkWindow GtkMenu"). Empty when none shows. Reads only.
std::vector<std::string> windowsBesideViews();

// While it lives, closes each window beside the views it finds (a dialog as its cancel would),
// every 100 ms of real time, from the toolkit's own context: so also inside a loop the engine runs
// for such a window, which the app's run loop would otherwise never leave. Records what it closed
// (as windowsBesideViews names them), so that a check can tell what showed instead of waiting on
// it for good.
class ForeignWindowGuard {
 public:
  ForeignWindowGuard();
  ~ForeignWindowGuard();
  ForeignWindowGuard(const ForeignWindowGuard&) = delete;
  ForeignWindowGuard& operator=(const ForeignWindowGuard&) = delete;
  const std::vector<std::string>& closed() const { return closed_; }

 private:
  static int onTick(void* data);
  unsigned source_ = 0;
  std::vector<std::string> closed_;
};

}  // namespace display
}  // namespace wk
