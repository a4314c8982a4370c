/*
 * Tracks the one first responder of the process, hands it over between objects, and passes
 * unhandled touches up the chain. The holder is kept as a weak reference, so destroying it simply
 * leaves no first responder. A handover asks the new responder, then the old one, and changes the
 * holder only when both agree.
 */
#include "platform/uikit/Responder.h"

#include "platform/uikit/View.h"
#include "platform/uikit/Window.h"

namespace ui {

namespace {
std::weak_ptr<Responder>& firstResponder() {
  static std::weak_ptr<Responder> r;
  return r;
}
}  // namespace

cg::Point Touch::locationInView(const std::shared_ptr<View>& v) const {
  auto w = window.lock();
  // Without a view or a living window there is nothing to convert between, so the window location
  // is returned unchanged.
  if (!v || !w) return windowLocation;
  return v->convertPointFromView(windowLocation, w);
}

cg::Point Touch::previousLocationInView(const std::shared_ptr<View>& v) const {
  auto w = window.lock();
  if (!v || !w) return previousWindowLocation;
  return v->convertPointFromView(previousWindowLocation, w);
}

namespace {
bool forcedResign = false;
bool switching = false;
}
bool Responder::isSwitchingFirstResponder() { return switching; }
bool Responder::resignIsForced() { return forcedResign; }
// Only stores the flag: resignFirstResponder below still asks canResignFirstResponder while it is
// set.
void Responder::setResignForced(bool forced) { forcedResign = forced; }

std::shared_ptr<Responder> Responder::currentFirstResponder() { return firstResponder().lock(); }

bool Responder::isFirstResponder() const { return firstResponder().lock().get() == this; }

bool Responder::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder()) return false;
  // The strong reference keeps the old responder alive while it resigns.
  if (auto current = firstResponder().lock()) {
    // Set only around the old responder's resignation, so code run by it can tell a handover from
    // a plain resign.
    switching = true;
    bool resigned = current->resignFirstResponder();
    switching = false;
    // The old responder refused and stays first responder.
    if (!resigned) return false;
  }
  // Set before the hook, so isFirstResponder() is already true inside it. The object must be owned
  // by a shared_ptr.
  firstResponder() = std::static_pointer_cast<Responder>(shared_from_this());
  didBecomeFirstResponder();
  return true;
}

bool Responder::resignFirstResponder() {
  // Resigning without being first responder counts as success and runs no hook.
  if (!isFirstResponder()) return true;
  if (!canResignFirstResponder()) return false;
  // Cleared before the hook, which therefore sees no first responder unless it sets one.
  firstResponder().reset();
  didResignFirstResponder();
  return true;
}

void Responder::touchesBegan(const Touches& touches, const Event* event) {
  // The touch is dropped where the chain ends.
  if (auto next = nextResponder()) next->touchesBegan(touches, event);
}
void Responder::touchesMoved(const Touches& touches, const Event* event) {
  if (auto next = nextResponder()) next->touchesMoved(touches, event);
}
void Responder::touchesEnded(const Touches& touches, const Event* event) {
  if (auto next = nextResponder()) next->touchesEnded(touches, event);
}
void Responder::touchesCancelled(const Touches& touches, const Event* event) {
  if (auto next = nextResponder()) next->touchesCancelled(touches, event);
}

}  // namespace ui
