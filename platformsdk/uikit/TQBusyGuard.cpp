/*
 * Remembers weakly just the controls that begin itself disabled, so that end enables those and no
 * others.
 */
#include "platformsdk/uikit/TQBusyGuard.h"

bool TQBusyGuard::begin(std::initializer_list<std::shared_ptr<ui::Control>> controls) {
  if (busy_) return false;
  busy_ = true;
  held_.clear();
  // A control disabled for another reason stays so afterwards.
  for (const auto& control : controls) {
    if (!control || !control->isEnabled()) continue;
    control->setEnabled(false);
    held_.push_back(control);
  }
  return true;
}

void TQBusyGuard::end() {
  if (!busy_) return;
  busy_ = false;
  // Moved out first, so a begin called while controls are being enabled fills a fresh list.
  auto held = std::move(held_);
  held_.clear();
  for (const auto& weak : held)
    if (auto control = weak.lock()) control->setEnabled(true);
}
