// Joins the toolkit's main context (GLib's, under GTK and WebKit) to the main run loop, so the
// engine's events and ours interleave on one thread; starts GTK on first use. Also runs the
// toolkit's context alone for a bounded time, for the few calls that must answer synchronously.
// Not a general event loop: work of our own goes through ns::RunLoop.
#pragma once

#include <functional>

#include "platform/foundation/Clock.h"

namespace wk {

class MainContext {
 public:
  // Starts GTK (once) and adds the toolkit's context to ns::RunLoop::main() as a source.
  // Main thread only. Throws ns::Exception when no display can be opened.
  static void install();
  static bool isInstalled();

  // Dispatches only the toolkit's events (our own queue does not run) until `done` holds or
  // `realTimeout` passed. Returns done's last value.
  static bool iterateUntil(const std::function<bool()>& done, ns::Duration realTimeout);
};

}  // namespace wk
