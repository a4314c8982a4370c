// The responder chain: touches travel from the touched view up through its controller, its
// superviews, the window and the application; one responder at a time is first responder (the one
// that gets typed text). Touch and event records are plain values built by the window.
#pragma once

#include <memory>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/graphics/Geometry.h"

namespace ui {

class View;
class Window;

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

class Touch {
 public:
  TouchPhase phase = TouchPhase::Began;
  int tapCount = 1;
  double timestamp = 0;
  cg::Point windowLocation;          // in the window's coordinates
  cg::Point previousWindowLocation;
  std::weak_ptr<View> view;          // the view hit when the touch began
  std::weak_ptr<Window> window;

  std::shared_ptr<View> touchedView() const { return view.lock(); }
  // Location in a view's coordinates; nullptr means the window.
  cg::Point locationInView(const std::shared_ptr<View>& v) const;
  cg::Point previousLocationInView(const std::shared_ptr<View>& v) const;
};

using Touches = std::vector<std::shared_ptr<Touch>>;

struct Event {
  enum class Type { Touches, Motion, Presses } type = Type::Touches;
  double timestamp = 0;
  Touches allTouches;
};

class Responder : public ns::Object {
 public:
  std::string className() const override { return "UIResponder"; }

  virtual std::shared_ptr<Responder> nextResponder() const { return nullptr; }

  virtual bool canBecomeFirstResponder() const { return false; }
  virtual bool canResignFirstResponder() const { return true; }
  // Asks the current first responder to resign first; false when either side refuses.
  virtual bool becomeFirstResponder();
  virtual bool resignFirstResponder();
  bool isFirstResponder() const;
  static std::shared_ptr<Responder> currentFirstResponder();
  // True while endEditing(true) resigns: delegates are not asked then.
  static bool resignIsForced();
  static void setResignForced(bool forced);
  // True while a responder resigns because another is becoming first responder.
  static bool isSwitchingFirstResponder();

  // By default each touch phase goes to the next responder.
  virtual void touchesBegan(const Touches& touches, const Event* event);
  virtual void touchesMoved(const Touches& touches, const Event* event);
  virtual void touchesEnded(const Touches& touches, const Event* event);
  virtual void touchesCancelled(const Touches& touches, const Event* event);

 protected:
  // Hooks for subclasses around a change of first responder.
  virtual void didBecomeFirstResponder() {}
  virtual void didResignFirstResponder() {}
};

}  // namespace ui
