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
  // Main thread only. A display that is named but refuses is tried again, with growing pauses,
  // for displayWait() of real time (each failed attempt is logged): a display server under load
  // can turn a connection away for a moment. Throws ns::Exception at once when no display is
  // named (DISPLAY unset or empty), and once the wait is over when none could be opened.
  static void install();
  static bool isInstalled();
  // How long install() keeps trying (5 s unless set); zero makes one attempt.
  static ns::Duration displayWait();
  static void setDisplayWait(ns::Duration wait);

  // Dispatches only the toolkit's events (our own queue does not run) until `done` holds or
  // `realTimeout` passed. Returns done's last value.
  static bool iterateUntil(const std::function<bool()>& done, ns::Duration realTimeout);
  // The real time iterateUntil has held the main run loop in the turn now in progress (zero
  // outside a turn): waits made in one turn share one bound, so the app still turns at least
  // once a bound.
  static ns::Duration waitedThisTurn();
};

}  // namespace wk
