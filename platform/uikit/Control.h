// Controls: target-action for control events, and the enabled, selected and highlighted states.
// A control tracks the touches the window delivers to it: touch-down, then up-inside or up-outside
// by pointInside, so a subclass that widens pointInside widens its tappable area.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/uikit/View.h"

namespace ui {

enum ControlEvents : unsigned {
  ControlEventTouchDown = 1 << 0,
  ControlEventTouchDownRepeat = 1 << 1,
  ControlEventTouchDragInside = 1 << 2,
  ControlEventTouchDragOutside = 1 << 3,
  ControlEventTouchDragEnter = 1 << 4,
  ControlEventTouchDragExit = 1 << 5,
  ControlEventTouchUpInside = 1 << 6,
  ControlEventTouchUpOutside = 1 << 7,
  ControlEventTouchCancel = 1 << 8,
  ControlEventValueChanged = 1 << 12,
  ControlEventPrimaryActionTriggered = 1 << 13,
  ControlEventEditingDidBegin = 1 << 16,
  ControlEventEditingChanged = 1 << 17,
  ControlEventEditingDidEnd = 1 << 18,
  ControlEventEditingDidEndOnExit = 1 << 19,
  ControlEventAllTouchEvents = 0x00000FFF,
  ControlEventAllEditingEvents = 0x000F0000,
  ControlEventAllEvents = 0xFFFFFFFF,
};

enum ControlState : unsigned {
  ControlStateNormal = 0,
  ControlStateHighlighted = 1 << 0,
  ControlStateDisabled = 1 << 1,
  ControlStateSelected = 1 << 2,
  ControlStateFocused = 1 << 3,
};

enum class ControlContentHorizontalAlignment { Center, Left, Right, Fill, Leading, Trailing };
enum class ControlContentVerticalAlignment { Center, Top, Bottom, Fill };

class Control : public View {
 public:
  using View::View;
  using Action = std::function<void(Control& sender)>;
  std::string className() const override { return "UIControl"; }

  // The target is held weakly, as the platform does: an action whose target is gone is skipped.
  // A null target means the action is not tied to an object's lifetime.
  void addTarget(const std::shared_ptr<ns::Object>& target, Action action, unsigned events);
  // Removes the target's actions for these events (a null target: every action for them).
  void removeTarget(const std::shared_ptr<ns::Object>& target, unsigned events);
  std::vector<std::shared_ptr<ns::Object>> allTargets() const;
  unsigned allControlEvents() const;
  void sendActionsForControlEvents(unsigned events);

  bool isEnabled() const { return enabled_; }
  virtual void setEnabled(bool enabled);
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted);
  unsigned state() const;
  bool isTracking() const { return tracking_; }
  bool isTouchInside() const { return touchInside_; }

  ControlContentHorizontalAlignment contentHorizontalAlignment() const { return hAlign_; }
  void setContentHorizontalAlignment(ControlContentHorizontalAlignment a) { hAlign_ = a; setNeedsLayout(); }
  ControlContentVerticalAlignment contentVerticalAlignment() const { return vAlign_; }
  void setContentVerticalAlignment(ControlContentVerticalAlignment a) { vAlign_ = a; setNeedsLayout(); }

  // Disabled controls take no touches.
  Ptr hitTest(cg::Point p, const Event* event) override;
  void touchesBegan(const Touches& touches, const Event* event) override;
  void touchesMoved(const Touches& touches, const Event* event) override;
  void touchesEnded(const Touches& touches, const Event* event) override;
  void touchesCancelled(const Touches& touches, const Event* event) override;
  // A tap recogniser on an ancestor does not take a tap meant for the control.
  bool gestureRecognizerShouldBegin(const GestureRecognizer& recognizer) const override;

 protected:
  virtual void stateDidChange() { setNeedsLayout(); }

 private:
  struct Registration {
    std::weak_ptr<ns::Object> target;
    bool hasTarget;
    Action action;
    unsigned events;
  };
  std::vector<Registration> registrations_;
  bool enabled_ = true;
  bool selected_ = false;
  bool highlighted_ = false;
  bool tracking_ = false;
  bool touchInside_ = false;
  ControlContentHorizontalAlignment hAlign_ = ControlContentHorizontalAlignment::Center;
  ControlContentVerticalAlignment vAlign_ = ControlContentVerticalAlignment::Center;
};

}  // namespace ui
