// A screen's hold on the request one of its taps sent: while that request is out, a second tap is
// ignored (`begin` answers false) and the controls the tap named stay disabled; `end`, called on
// whichever end the request meets (success, refusal, network error) or when the screen closes,
// gives them back. The screen owns its guard and the request's blocks reach it through the
// screen's weak pointer, so a screen gone meanwhile leaves nothing to undo. Not for the requests a
// screen sends on its own (loads, refreshes). Main thread only.
#pragma once

#include <initializer_list>
#include <memory>
#include <vector>

#include "platform/uikit/Control.h"

class TQBusyGuard {
 public:
  // Marks a request out and disables those of `controls` that are enabled; false, changing
  // nothing, while one is already out.
  bool begin(std::initializer_list<std::shared_ptr<ui::Control>> controls = {});
  // The request ended: the controls `begin` disabled are enabled again. Nothing while none is out.
  void end();
  bool isBusy() const { return busy_; }

 private:
  bool busy_ = false;
  std::vector<std::weak_ptr<ui::Control>> held_;
};
