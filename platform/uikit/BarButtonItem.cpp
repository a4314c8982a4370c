/*
 * Builds bar items from a title, image, system item or custom view, and runs their action when
 * asked. The target is held weakly and serves as a guard: the action is a closure that receives
 * the item itself, and it is skipped once a target that was set has gone. The single-item setters
 * of the navigation item replace a whole side and then notify its listener.
 */
#include "platform/uikit/BarButtonItem.h"

#include "platform/uikit/Appearance.h"
#include "platform/uikit/View.h"

namespace ui {

BarButtonItem::BarButtonItem(const std::string& title, BarButtonItemStyle style, std::shared_ptr<ns::Object> target,
                             Action action)
    : title_(title), style_(style), action_(std::move(action)) {
  setTarget(target);
}

BarButtonItem::BarButtonItem(ImagePtr image, BarButtonItemStyle style, std::shared_ptr<ns::Object> target,
                             Action action)
    : image_(std::move(image)), style_(style), action_(std::move(action)) {
  setTarget(target);
}

BarButtonItem::BarButtonItem(BarButtonSystemItem item, std::shared_ptr<ns::Object> target, Action action)
    : systemItem_(item), action_(std::move(action)) {
  setTarget(target);
}

BarButtonItem::BarButtonItem(std::shared_ptr<View> customView) : customView_(std::move(customView)) {}

void BarButtonItem::setTitleTextAttributes(const TextAttributes& attributes, ControlState state) {
  titleTextAttributes_[state] = attributes;
}

std::optional<TextAttributes> BarButtonItem::titleTextAttributesForState(ControlState state) const {
  auto own = titleTextAttributes_.find(state);
  if (own != titleTextAttributes_.end()) return own->second;
  // Only an exact match on the state counts as the item's own; there is no step back to the normal
  // state before the proxy is asked.
  return appearance("UIBarButtonItem").titleTextAttributes(state);
}

void BarButtonItem::sendAction() {
  if (!enabled_ || !action_) return;
  std::shared_ptr<ns::Object> t;
  // An item created without a target still fires; only one whose target has died is silent. The
  // lock also keeps the target alive until the action returns.
  if (hasTarget_) {
    t = target_.lock();
    if (!t) return;
  }
  // The action may release the last outside reference to this item, so one is held for the length
  // of the call.
  auto keep = shared_from_this();
  action_(*this);
}

void NavigationItem::setLeftBarButtonItem(const BarButtonItemPtr& item) {
  // The side is emptied first, so passing null clears it, and any further items set through the
  // plural setter go too.
  left_.clear();
  if (item) left_.push_back(item);
  changed();
}

void NavigationItem::setRightBarButtonItem(const BarButtonItemPtr& item) {
  right_.clear();
  if (item) right_.push_back(item);
  changed();
}

}  // namespace ui
