// The player's input on a web view's page, as the view itself hears it: each button press, touch
// and key press that the display delivers to the engine's widget, in whatever document or frame
// of the page it lands. The stand-in of a gesture recognizer on the web view that recognizes
// beside the page: no page can take it away (a document rewritten, a frame removed). Scripts
// (a script's click() or dispatched event) and reading the page (scripts, snapshots) deliver
// nothing, so they are no input.
#pragma once

#include <functional>

namespace wk {

enum class PageInput { Press, Touch, Key };

// Runs as the display delivers the input, before the page has seen it: it should only record.
using PageInputObserver = std::function<void(PageInput)>;

}  // namespace wk
