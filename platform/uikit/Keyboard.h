// The simulated system keyboard: it shows when a text input becomes first responder and hides when
// the last one resigns, posting the platform's keyboard notifications with their user-info keys
// (begin and end frames as rectangle values, animation duration and curve). Its height is set by
// tests (or taken from the input view of the responder). While it is up, the application's windows
// include the keyboard's own window (a clear window subclass whose host view has the keyboard's
// frame); it takes only touches on the keyboard. A custom input view (an emoji keyboard) is put in
// the host and laid out across it, so its keys are tapped there; the system keyboard has no keys:
// typing goes to the input.
#pragma once

#include <memory>

#include "platform/foundation/Object.h"
#include "platform/graphics/Geometry.h"

namespace ui {

class View;
class Window;

inline constexpr const char* KeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr const char* KeyboardDidShowNotification = "UIKeyboardDidShowNotification";
inline constexpr const char* KeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline constexpr const char* KeyboardDidHideNotification = "UIKeyboardDidHideNotification";
inline constexpr const char* KeyboardWillChangeFrameNotification = "UIKeyboardWillChangeFrameNotification";
inline constexpr const char* KeyboardFrameBeginUserInfoKey = "UIKeyboardFrameBeginUserInfoKey";
inline constexpr const char* KeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
inline constexpr const char* KeyboardAnimationDurationUserInfoKey = "UIKeyboardAnimationDurationUserInfoKey";
inline constexpr const char* KeyboardAnimationCurveUserInfoKey = "UIKeyboardAnimationCurveUserInfoKey";
inline constexpr const char* KeyboardIsLocalUserInfoKey = "UIKeyboardIsLocalUserInfoKey";

// A rectangle boxed as an object, as the keyboard's user info carries frames.
class RectValue : public ns::Object {
 public:
  explicit RectValue(cg::Rect r) : rect(r) {}
  std::string className() const override { return "NSConcreteValue"; }
  std::string description() const override;
  cg::Rect rect;
};

class Keyboard {
 public:
  static double height();
  static void setHeight(double h);           // the system keyboard's height (default 216)
  static double animationDuration();
  static void setAnimationDuration(double d);  // default 0.25
  static bool isVisible();
  static cg::Rect frame();  // at the bottom of the screen when visible, below it when not
  // The keyboard's own window while it is up; null when it is down.
  static std::shared_ptr<Window> window();

  // Called by text inputs; `inputView` (may be null) replaces the system keyboard's height.
  static void show(const std::shared_ptr<View>& inputView);
  static void hide();
  static void reset();
};

}  // namespace ui
