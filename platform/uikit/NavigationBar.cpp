/*
 * Turns bar items into views and arranges them in three kinds of bar. New content discards the old
 * views, builds fresh ones and asks for layout; positions are worked out later, in layoutSubviews.
 * The navigation bar and the toolbar share makeBarItemView and keep the sizes it gives, while the
 * tab bar builds its own buttons and divides its width among them. Taps leave through closures: to
 * the item's action, to the back callback, or to the tab bar's onSelect with an index.
 */
#include "platform/uikit/NavigationBar.h"

#include <algorithm>

namespace ui {

namespace {
// Items without a case here, such as the two spaces, give an empty string, and makeBarItemView
// then sets no title.
const char* systemTitle(BarButtonSystemItem item) {
  switch (item) {
    case BarButtonSystemItem::Done: return "Done";
    case BarButtonSystemItem::Cancel: return "Cancel";
    case BarButtonSystemItem::Edit: return "Edit";
    case BarButtonSystemItem::Save: return "Save";
    case BarButtonSystemItem::Undo: return "Undo";
    case BarButtonSystemItem::Redo: return "Redo";
    case BarButtonSystemItem::Close: return "Close";
    default: return "";
  }
}

constexpr double kMargin = 8;
constexpr double kGap = 8;

// A tab bar item: its image above its title, both centred, as the device stacks them.
class TabBarButton : public Button {
 public:
  TabBarButton() : Button(cg::RectZero, ButtonType::Custom) {
    titleLabel()->setFont(Font::systemFontOfSize(10));
    titleLabel()->setTextAlignment(TextAlignment::Center);
  }
  void layoutSubviews() override {
    // The base layout runs first so that the frames set below are the ones that stay.
    Button::layoutSubviews();
    const cg::Rect b = bounds();
    cg::Size image = currentImage() ? currentImage()->size() : cg::Size{0, 0};
    image.width = std::min(image.width, 30.0);
    image.height = std::min(image.height, 30.0);
    imageView()->setFrame({{(b.size.width - image.width) / 2, 5}, image});
    // In a button 80 wide, a 24 by 24 image sits at x 28, y 5 and the title starts at 5 + 24 + 2 =
    // 31. Without an image the title gets the full height from 0.
    const double titleTop = image.height > 0 ? 5 + image.height + 2 : 0;
    titleLabel()->setFrame({{2, titleTop}, {std::max(0.0, b.size.width - 4), image.height > 0 ? 14 : b.size.height}});
  }
};

// The title colours of a tab bar's items: its tint when selected, the unselected tint otherwise.
void colourItems(const TabBar& bar, const std::vector<std::shared_ptr<Button>>& buttons) {
  // Both colours have a fallback, blue for selected and grey for the rest, so a bar without tints
  // still tells the two states apart.
  const Color selected = bar.tintColor() ? *bar.tintColor() : Color::colorWithRed(0, 0.478, 1, 1);
  const Color normal = bar.unselectedItemTintColor ? *bar.unselectedItemTintColor
                                                   : Color::colorWithRed(0.45, 0.45, 0.45, 1);
  for (const auto& b : buttons) {
    b->setTitleColor(normal, ControlStateNormal);
    b->setTitleColor(selected, ControlStateSelected);
  }
}
}  // namespace

// Gives null for a null item, so callers test the result. A custom view is returned as the same
// object, with its own size and without the tap wiring below.
std::shared_ptr<View> makeBarItemView(const BarButtonItemPtr& item) {
  if (!item) return nullptr;
  if (item->customView()) return item->customView();
  auto b = Button::buttonWithType(ButtonType::System);
  std::string title = item->title();
  if (title.empty() && item->systemItem()) title = systemTitle(*item->systemItem());
  if (!title.empty()) {
    b->setTitle(title, ControlStateNormal);
    for (ControlState state : {ControlStateNormal, ControlStateHighlighted, ControlStateDisabled}) {
      // Of the attributes only the foreground colour is used, and a value under that key holding
      // another type is skipped.
      auto attributes = item->titleTextAttributesForState(state);
      if (!attributes) continue;
      auto colour = attributes->find(ForegroundColorAttributeName);
      if (colour != attributes->end())
        if (const auto* c = std::get_if<Color>(&colour->second)) b->setTitleColor(*c, state);
    }
  }
  if (item->image()) b->setImage(item->image(), ControlStateNormal);
  b->setEnabled(item->isEnabled());
  b->setTag(item->tag);
  // The button refers to its item weakly: it does not keep the item alive, and a tap after the
  // item is gone does nothing.
  std::weak_ptr<BarButtonItem> weak = item;
  b->addTarget(nullptr, [weak](Control&) {
    if (auto i = weak.lock()) i->sendAction();
  }, ControlEventTouchUpInside);
  cg::Size s = b->sizeThatFits({0, 0});
  // The item's width is a minimum: a fitted width of 30 with an item width of 50 gives 50, and a
  // width of 0 leaves 30.
  b->setFrame(cg::RectMake(0, 0, std::max(s.width, item->width), NavigationBar::kHeight));
  return b;
}

void NavigationBar::showItem(const std::shared_ptr<NavigationItem>& item, const std::shared_ptr<NavigationItem>& backItem,
                             const std::string& backTitle, std::function<void()> onBack) {
  // The item shown before must lose its handler, or its later changes would still rebuild this
  // bar.
  if (top_ && top_ != item) top_->setChangeHandler(nullptr);
  top_ = item;
  back_ = backItem;
  backTitle_ = backTitle;
  onBack_ = std::move(onBack);
  if (top_) {
    // The bar owns the item and the item owns this handler, so a strong reference here would be a
    // cycle that keeps both alive.
    std::weak_ptr<View> weak = self();
    top_->setChangeHandler([weak] {
      if (auto v = std::static_pointer_cast<NavigationBar>(weak.lock())) v->rebuild();
    });
  }
  rebuild();
}

// Rebuilds from scratch whenever the top item changes or reports a change. Without a top item the
// bar ends up empty.
void NavigationBar::rebuild() {
  for (auto& v : left_) v->removeFromSuperview();
  for (auto& v : right_) v->removeFromSuperview();
  if (titleView_) titleView_->removeFromSuperview();
  if (backButton_) backButton_->removeFromSuperview();
  left_.clear();
  right_.clear();
  titleView_.reset();
  backButton_.reset();
  if (!top_) return;
  for (const auto& i : top_->leftBarButtonItems()) {
    if (auto v = makeBarItemView(i)) left_.push_back(v);
  }
  // Tests the views made, not the item list, so a list of null items still leaves room for the
  // back button.
  if (left_.empty() && back_ && !top_->hidesBackButton()) {
    auto b = Button::buttonWithType(ButtonType::System);
    // A back item set on the controller below decides the title, even when its own title is empty;
    // backTitle_ applies without one.
    std::string title = back_->backBarButtonItem() ? back_->backBarButtonItem()->title() : backTitle_;
    b->setTitle(title, ControlStateNormal);
    std::weak_ptr<NavigationBar> weak = std::static_pointer_cast<NavigationBar>(self());
    b->addTarget(nullptr, [weak](Control&) {
      auto bar = weak.lock();
      if (bar && bar->onBack_) {
        // Called through a copy because going back leads to showItem, which replaces onBack_ while
        // the callback is still running.
        auto fn = bar->onBack_;
        fn();
      }
    }, ControlEventTouchUpInside);
    cg::Size s = b->sizeThatFits({0, 0});
    b->setFrame(cg::RectMake(0, 0, s.width, kHeight));
    backButton_ = b;
    left_.push_back(b);
  }
  for (const auto& i : top_->rightBarButtonItems()) {
    if (auto v = makeBarItemView(i)) right_.push_back(v);
  }
  if (top_->titleView()) {
    titleView_ = top_->titleView();
  } else {
    auto l = std::make_shared<Label>();
    l->setFont(Font::boldSystemFontOfSize(17));
    l->setText(top_->title());
    l->setTextAlignment(TextAlignment::Center);
    l->sizeToFit();
    titleView_ = l;
  }
  for (auto& v : left_) addSubview(v);
  addSubview(titleView_);
  for (auto& v : right_) addSubview(v);
  setNeedsLayout();
}

// Left views run inwards from the left margin and right views from the right one, so the first
// right item is the outermost. The title gets what is left.
void NavigationBar::layoutSubviews() {
  double w = bounds().size.width, h = bounds().size.height;
  double x = kMargin;
  for (auto& v : left_) {
    cg::Rect f = v->frame();
    v->setFrame(cg::RectMake(x, (h - f.size.height) / 2, f.size.width, f.size.height));
    x += f.size.width + kGap;
  }
  double rx = w - kMargin;
  for (auto& v : right_) {
    cg::Rect f = v->frame();
    rx -= f.size.width;
    v->setFrame(cg::RectMake(rx, (h - f.size.height) / 2, f.size.width, f.size.height));
    rx -= kGap;
  }
  if (titleView_) {
    cg::Rect f = titleView_->frame();
    // The wider side is reserved on both sides to keep the title centred. With w 320, a left view
    // of 60 gives x = 76 and a right view of 40 gives w - rx = 56, so the title may take 320 - 152
    // = 168. Crowded bars give 0, not a negative width.
    double tw = std::min(f.size.width, std::max(0.0, w - 2 * std::max(x, w - rx)));
    titleView_->setFrame(cg::RectMake((w - tw) / 2, (h - f.size.height) / 2, tw, f.size.height));
  }
}

// Entries must not be null, as they are dereferenced here. The old selection is kept when its
// index still fits the new list, otherwise the first item is selected.
void TabBar::setItems(const std::vector<std::shared_ptr<TabBarItem>>& items, std::function<void(std::size_t)> onSelect) {
  for (auto& b : buttons_) b->removeFromSuperview();
  buttons_.clear();
  items_ = items;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    auto b = std::make_shared<TabBarButton>();
    b->setTitle(items_[i]->title, ControlStateNormal);
    if (items_[i]->image) b->setImage(items_[i]->image, ControlStateNormal);
    if (items_[i]->selectedImage) b->setImage(items_[i]->selectedImage, ControlStateSelected);
    b->setTag(items_[i]->tag);
    // A tap just reports the index; the highlight moves when setSelectedIndex is called.
    b->addTarget(nullptr, [onSelect, i](Control&) {
      if (onSelect) onSelect(i);
    }, ControlEventTouchUpInside);
    buttons_.push_back(b);
    addSubview(b);
  }
  setSelectedIndex(selected_ < items_.size() ? selected_ : 0);
  setNeedsLayout();
}

// The index is stored unchecked: one past the end leaves no button selected and makes selectedItem
// return null. onSelect is not called.
void TabBar::setSelectedIndex(std::size_t index) {
  selected_ = index;
  colourItems(*this, buttons_);
  for (std::size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->setSelected(i == index);
}

std::shared_ptr<TabBarItem> TabBar::selectedItem() const {
  return selected_ < items_.size() ? items_[selected_] : nullptr;
}

void TabBar::layoutSubviews() {
  if (buttons_.empty()) return;
  // The unselected tint is a plain field that triggers nothing when set, so the colours are
  // applied again at layout.
  colourItems(*this, buttons_);
  double w = bounds().size.width / static_cast<double>(buttons_.size());
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    buttons_[i]->setFrame(cg::RectMake(w * static_cast<double>(i), 0, w, kHeight));
  }
}

void Toolbar::setItems(const std::vector<BarButtonItemPtr>& items) {
  for (auto& v : views_) v->removeFromSuperview();
  views_.clear();
  items_ = items;
  for (const auto& i : items_) {
    // Space items stay in items_ but get no view, so views_ can be shorter than items_ and layout
    // gives spaces no width.
    if (i && i->systemItem() &&
        (*i->systemItem() == BarButtonSystemItem::FlexibleSpace || *i->systemItem() == BarButtonSystemItem::FixedSpace)) {
      continue;
    }
    if (auto v = makeBarItemView(i)) {
      views_.push_back(v);
      addSubview(v);
    }
  }
  setNeedsLayout();
}

void Toolbar::layoutSubviews() {
  double x = kMargin, h = bounds().size.height;
  for (auto& v : views_) {
    cg::Rect f = v->frame();
    v->setFrame(cg::RectMake(x, (h - f.size.height) / 2, f.size.width, f.size.height));
    x += f.size.width + kGap;
  }
}

}  // namespace ui
