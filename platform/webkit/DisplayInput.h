// What a display server delivers to a web view's engine widget when a person taps or types on the
// page: pointer motion, button press and release at a point, key press and release. The engine
// dispatches them to the page as trusted DOM events and the view hears them (PageInput.h). For
// the UI driver and the scripted player; nothing of the app delivers input itself.
// Main thread. Points are in the view's own coordinates.
#pragma once

#include <string>

#include "platform/graphics/Geometry.h"

namespace wk {

class WebView;
class LegacyWebView;

namespace display {

// False, delivering nothing, when the view does not show or the point is outside it.
bool tap(WebView& view, cg::Point point);
bool tap(LegacyWebView& view, cg::Point point);
// Key press and release for each character of `text` (UTF-8), to the page's focused element.
// False, delivering nothing, when the view does not show or a character has no key.
bool type(WebView& view, const std::string& text);
bool type(LegacyWebView& view, const std::string& text);
// Gives the view the keyboard focus, as the display does before the first key of a person's
// typing; false when the view does not show.
bool focus(WebView& view);
bool focus(LegacyWebView& view);
// The return key.
bool pressReturn(WebView& view);
bool pressReturn(LegacyWebView& view);

}  // namespace display
}  // namespace wk
