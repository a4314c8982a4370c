// Bar items: buttons of navigation bars and toolbars (title, image, system item or a custom view,
// with a target action), the navigation item a controller shows in a navigation bar, and the tab bar
// item a controller shows in a tab bar.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/uikit/AttributedString.h"
#include "platform/uikit/Color.h"
#include "platform/uikit/Control.h"
#include "platform/uikit/Image.h"

namespace ui {

// Declares three kinds of item as plain state holders that bars read from. A bar button item pairs
// its looks with a weak target and a closure, and changing it tells nobody. A navigation item
// holds such buttons for each side and calls one change handler after each of its setters has
// stored its value, so a bar can refresh itself. The tab bar item is just public fields, without
// notification.
class View;

enum class BarButtonItemStyle { Plain = 0, Bordered = 1, Done = 2 };
// Values follow from position, Done being 0 and Redo 22, and Close is set to 24 explicitly. A name
// inserted in the middle would shift the numbers of those after it.
enum class BarButtonSystemItem { Done, Cancel, Edit, Save, Add, FlexibleSpace, FixedSpace, Compose, Reply, Action,
                                 Organize, Bookmarks, Search, Refresh, Stop, Camera, Trash, Play, Pause, Rewind,
                                 FastForward, Undo, Redo, Close = 24 };

class BarButtonItem : public ns::Object {
 public:
  using Action = std::function<void(BarButtonItem& sender)>;
  BarButtonItem() = default;
  BarButtonItem(const std::string& title, BarButtonItemStyle style, std::shared_ptr<ns::Object> target, Action action);
  BarButtonItem(ImagePtr image, BarButtonItemStyle style, std::shared_ptr<ns::Object> target, Action action);
  BarButtonItem(BarButtonSystemItem item, std::shared_ptr<ns::Object> target, Action action);
  explicit BarButtonItem(std::shared_ptr<View> customView);
  std::string className() const override { return "UIBarButtonItem"; }

  const std::string& title() const { return title_; }
  void setTitle(const std::string& t) { title_ = t; }
  const ImagePtr& image() const { return image_; }
  void setImage(const ImagePtr& i) { image_ = i; }
  BarButtonItemStyle style() const { return style_; }
  void setStyle(BarButtonItemStyle s) { style_ = s; }
  std::optional<BarButtonSystemItem> systemItem() const { return systemItem_; }
  const std::shared_ptr<View>& customView() const { return customView_; }
  void setCustomView(const std::shared_ptr<View>& v) { customView_ = v; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool e) { enabled_ = e; }
  const std::optional<Color>& tintColor() const { return tint_; }
  void setTintColor(std::optional<Color> c) { tint_ = std::move(c); }
  long tag = 0;
  double width = 0;

  // Null both when no target was set and when the target has been destroyed; hasTarget_ tells the
  // two apart for sendAction.
  std::shared_ptr<ns::Object> target() const { return target_.lock(); }
  void setTarget(const std::shared_ptr<ns::Object>& t) {
    target_ = t;
    // Recorded separately because an expired weak pointer looks the same as one that was never
    // set. Setting null makes the item targetless again, so its action runs unguarded.
    hasTarget_ = t != nullptr;
  }
  const Action& action() const { return action_; }
  void setAction(Action a) { action_ = std::move(a); }
  // What a tap on the item does: the action, unless the item is disabled or its target is gone.
  void sendAction();

  // The item's own title attributes for a state, else those of the bar-item appearance proxy
  // (process-wide), else nullopt.
  void setTitleTextAttributes(const TextAttributes& attributes, ControlState state);
  std::optional<TextAttributes> titleTextAttributesForState(ControlState state) const;

 private:
  std::string title_;
  ImagePtr image_;
  BarButtonItemStyle style_ = BarButtonItemStyle::Plain;
  // Set only by the system item constructor; items built any other way report nullopt.
  std::optional<BarButtonSystemItem> systemItem_;
  std::shared_ptr<View> customView_;
  bool enabled_ = true;
  // Unset means that the item has no tint of its own.
  std::optional<Color> tint_;
  // Weak, so an item does not keep its target alive, and a target that owns the item forms no
  // cycle through this field. Whatever the action closure captures is outside this protection.
  std::weak_ptr<ns::Object> target_;
  bool hasTarget_ = false;
  Action action_;
  // Keyed by the numeric control state, with one entry per state; setting a state again replaces
  // its attributes.
  std::map<unsigned, TextAttributes> titleTextAttributes_;
};

using BarButtonItemPtr = std::shared_ptr<BarButtonItem>;

// Changes to a button already placed here do not reach the handler, because the buttons have no
// link back to this object. Only the setters of this class announce a change.
class NavigationItem : public ns::Object {
 public:
  std::string className() const override { return "UINavigationItem"; }

  const std::string& title() const { return title_; }
  void setTitle(const std::string& t) { title_ = t; changed(); }
  const std::shared_ptr<View>& titleView() const { return titleView_; }
  void setTitleView(const std::shared_ptr<View>& v) { titleView_ = v; changed(); }
  // The singular getters give the first item of a side, or null when the side is empty, even if
  // several items are set.
  BarButtonItemPtr leftBarButtonItem() const { return left_.empty() ? nullptr : left_.front(); }
  void setLeftBarButtonItem(const BarButtonItemPtr& item);
  BarButtonItemPtr rightBarButtonItem() const { return right_.empty() ? nullptr : right_.front(); }
  void setRightBarButtonItem(const BarButtonItemPtr& item);
  const std::vector<BarButtonItemPtr>& leftBarButtonItems() const { return left_; }
  // Takes the list as given. Unlike the single-item setter it does not filter out null entries, so
  // callers must leave them out or readers of the list will meet them.
  void setLeftBarButtonItems(std::vector<BarButtonItemPtr> items) { left_ = std::move(items); changed(); }
  const std::vector<BarButtonItemPtr>& rightBarButtonItems() const { return right_; }
  void setRightBarButtonItems(std::vector<BarButtonItemPtr> items) { right_ = std::move(items); changed(); }
  const BarButtonItemPtr& backBarButtonItem() const { return back_; }
  void setBackBarButtonItem(const BarButtonItemPtr& item) { back_ = item; changed(); }
  bool hidesBackButton() const { return hidesBack_; }
  void setHidesBackButton(bool h) { hidesBack_ = h; changed(); }
  const std::string& prompt() const { return prompt_; }
  void setPrompt(const std::string& p) { prompt_ = p; changed(); }

  // The navigation bar showing this item listens here.
  void setChangeHandler(std::function<void()> h) { onChange_ = std::move(h); }

 private:
  // Runs synchronously inside the setter, after the new value is stored, so the handler can read
  // the item back at once. It fires even if the value is the same as before, and a handler that
  // calls a setter here would re-enter itself.
  void changed() {
    if (onChange_) onChange_();
  }
  std::string title_;
  std::shared_ptr<View> titleView_;
  std::vector<BarButtonItemPtr> left_, right_;
  BarButtonItemPtr back_;
  bool hidesBack_ = false;
  std::string prompt_;
  // A single slot: a later handler replaces the earlier one, and an empty function stops the
  // notifications.
  std::function<void()> onChange_;
};

class TabBarItem : public ns::Object {
 public:
  TabBarItem() = default;
  TabBarItem(const std::string& title, ImagePtr image, ImagePtr selectedImage)
      : title(title), image(std::move(image)), selectedImage(std::move(selectedImage)) {}
  std::string className() const override { return "UITabBarItem"; }
  std::string title;
  ImagePtr image;
  ImagePtr selectedImage;
  // Optional, so that having no badge can be told from a badge with empty text.
  std::optional<std::string> badgeValue;
  long tag = 0;
  bool enabled = true;
};

}  // namespace ui
