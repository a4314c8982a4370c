// The engine view under an older web view, with its first document (a blank page) loaded or on
// its way. A view's page runs in a web process of its own, whose start takes the engine a second
// or more on a busy machine; so one such view of the current web context is kept ready in the
// background, and an older view made later finds its blank page there at once. Not a pool of
// pages: one spare at a time, never shown, given to the next view that asks.
// Internal to platform/webkit; main thread only.
#pragma once

#include <webkit2/webkit2.h>

namespace wk::engine {

struct BlankView {
  WebKitWebView* view = nullptr;  // ref-sunk, the caller's; in no window yet
  bool loaded = false;            // its blank page has finished (no event of it will come)
};

// The spare of the current web context when there is one (else a new view, its blank page asked
// for now), with the older view's settings and the engine's own user agent. Starts the next
// spare from the main context once the caller's turn is over.
BlankView takeBlankView();

}  // namespace wk::engine
