/*
 * Keeps titles, colours and images in maps keyed by control state and copies the values for the
 * current state into a label and an image view. The content setters and state changes all go
 * through refresh, which updates the parts, adds them to the view tree when possible and asks for
 * layout. Layout then insets the bounds, divides the content rectangle into an image slot and a
 * title slot, and centres each part in its own slot. Sizing uses the same part sizes, so a button
 * given its fitting size has room for both.
 */
#include "platform/uikit/Button.h"

#include <algorithm>

namespace ui {

Button::Button(cg::Rect frame, ButtonType type)
    : Control(frame),
      type_(type),
      titleLabel_(std::make_shared<Label>()),
      imageView_(std::make_shared<ImageView>()) {
  titleLabel_->setFont(Font::systemFontOfSize(type == ButtonType::Custom ? 18 : 15));
  titleLabel_->setTextColor(type == ButtonType::Custom ? Color::whiteColor() : Color::colorWithRed(0, 0.478, 1, 1));
}

std::shared_ptr<Button> Button::buttonWithType(ButtonType type) { return std::make_shared<Button>(cg::RectZero, type); }

void Button::setTitle(const std::optional<std::string>& title, unsigned state) {
  if (title) {
    titles_[state] = *title;
  } else {
    // Removing the entry lets the state fall back to the normal title. An empty string is stored
    // instead, and so hides the normal title for that state.
    titles_.erase(state);
  }
  refresh();
}

std::optional<std::string> Button::titleForState(unsigned state) const { return lookup(titles_, state); }

void Button::setAttributedTitle(const std::optional<AttributedString>& title, unsigned state) {
  if (title) {
    attributedTitles_[state] = *title;
  } else {
    attributedTitles_.erase(state);
  }
  refresh();
}

std::optional<AttributedString> Button::attributedTitleForState(unsigned state) const {
  return lookup(attributedTitles_, state);
}

void Button::setTitleColor(const std::optional<Color>& color, unsigned state) {
  if (color) {
    titleColors_[state] = *color;
  } else {
    titleColors_.erase(state);
  }
  refresh();
}

std::optional<Color> Button::titleColorForState(unsigned state) const { return lookup(titleColors_, state); }

void Button::setImage(const ImagePtr& image, unsigned state) {
  if (image) {
    images_[state] = image;
  } else {
    images_.erase(state);
  }
  refresh();
}

// The setter erases on null, so the map holds no null images, and null here means that neither
// this state nor the normal one has an image.
ImagePtr Button::imageForState(unsigned state) const { return lookup(images_, state).value_or(nullptr); }

void Button::setBackgroundImage(const ImagePtr& image, unsigned state) {
  if (image) {
    backgroundImages_[state] = image;
  } else {
    backgroundImages_.erase(state);
  }
  refresh();
}

ImagePtr Button::backgroundImageForState(unsigned state) const {
  return lookup(backgroundImages_, state).value_or(nullptr);
}

void Button::stateDidChange() {
  refresh();
  Control::stateDidChange();
}

void Button::refresh() {
  // An attributed title wins over a plain one, even when it comes from the normal state and the
  // plain title was set for the current state.
  if (auto at = currentAttributedTitle()) {
    titleLabel_->setAttributedText(*at);
  } else {
    titleLabel_->setText(currentTitle().value_or(""));
  }
  if (auto c = currentTitleColor()) titleLabel_->setTextColor(*c);
  imageView_->setImage(currentImage());
  if (!weak_from_this().expired()) attachParts();  // not yet when called from a constructor
  setNeedsLayout();
}

void Button::attachParts() {
  // The parts join the tree once they have something to show.
  if (!titleLabel_->text().empty() && !titleLabel_->superview()) addSubview(titleLabel_);
  // Index 0 puts the image behind the title. The superview checks make repeated calls harmless,
  // and a part once added stays in the tree.
  if (imageView_->image() && !imageView_->superview()) insertSubview(imageView_, 0);
}

cg::Size Button::titleSize() const {
  if (titleLabel_->text().empty()) return {0, 0};
  return titleLabel_->sizeThatFits({0, 0});
}

cg::Size Button::imageSize() const {
  auto img = currentImage();
  return img ? img->size() : cg::Size{0, 0};
}

cg::Rect Button::contentRectForBounds(cg::Rect bounds) const { return cg::EdgeInsetsInsetRect(bounds, contentInsets_); }

namespace {
// Places a part of `size` in `slot` after insetting the slot, centred (the device's behaviour for
// centred content).
cg::Rect place(cg::Size size, cg::Rect slot, cg::EdgeInsets insets) {
  cg::Rect r = cg::EdgeInsetsInsetRect(slot, insets);
  // The insets move the centre but do not shrink the part. In a slot from 0 to 100, a left inset
  // of 10 moves the centre from 50 to 55.
  return cg::RectMake(cg::RectGetMidX(r) - size.width / 2, cg::RectGetMidY(r) - size.height / 2, size.width,
                      size.height);
}
}  // namespace

// Places the two slots side by side as one block, aligned within the content. With content 100
// wide, an image of 20 and a title of 40, the centred block starts at 20 and the title at 40.
static void slots(const Button& b, cg::Rect content, cg::Size image, cg::Size title, cg::Rect* imageSlot,
                  cg::Rect* titleSlot) {
  double total = image.width + title.width;
  if (total > content.size.width) {
    // When space is short the title alone gives way: in a width of 100, an image of 30 leaves a
    // title of 90 only 70. An image wider than the content leaves the title 0, never a negative
    // width.
    title.width = std::max(0.0, content.size.width - image.width);
    total = image.width + title.width;
  }
  double x;
  switch (b.contentHorizontalAlignment()) {
    case ControlContentHorizontalAlignment::Left:
    case ControlContentHorizontalAlignment::Leading:
    case ControlContentHorizontalAlignment::Fill:
      x = content.origin.x;
      break;
    case ControlContentHorizontalAlignment::Right:
    case ControlContentHorizontalAlignment::Trailing:
      x = cg::RectGetMaxX(content) - total;
      break;
    default:
      x = cg::RectGetMidX(content) - total / 2;
  }
  double y = content.origin.y, h = content.size.height;
  // Top and bottom give a slot just as tall as the part, pinned to that edge. Otherwise the slot
  // spans the full height, and place does the vertical centring.
  auto vslot = [&](double height) {
    switch (b.contentVerticalAlignment()) {
      case ControlContentVerticalAlignment::Top: return std::pair(y, height);
      case ControlContentVerticalAlignment::Bottom: return std::pair(y + h - height, height);
      default: return std::pair(y, h);
    }
  };
  auto [iy, ih] = vslot(image.height);
  auto [ty, th] = vslot(title.height);
  *imageSlot = cg::RectMake(x, iy, image.width, ih);
  *titleSlot = cg::RectMake(x + image.width, ty, title.width, th);
}

cg::Rect Button::titleRectForContentRect(cg::Rect content) const {
  cg::Rect is, ts;
  cg::Size t = titleSize();
  slots(*this, content, imageSize(), t, &is, &ts);
  // The label's natural width may exceed its shortened slot; without the limit, centring would
  // make it spill over both edges.
  t.width = std::min(t.width, ts.size.width);
  return place(t, ts, titleInsets_);
}

cg::Rect Button::imageRectForContentRect(cg::Rect content) const {
  cg::Rect is, ts;
  slots(*this, content, imageSize(), titleSize(), &is, &ts);
  return place(imageSize(), is, imageInsets_);
}

void Button::layoutSubviews() {
  // Picks up parts that refresh could not add while the button was still being constructed.
  attachParts();
  cg::Rect content = contentRectForBounds(bounds());
  titleLabel_->setFrame(titleRectForContentRect(content));
  imageView_->setFrame(imageRectForContentRect(content));
}

// Ignores the proposed size and counts only the content insets, since the title and image insets
// shift the parts without making room. A 60 by 20 title, a 20 by 24 image and insets of 10 all
// round give 100 by 44.
cg::Size Button::sizeThatFits(cg::Size) const {
  cg::Size t = titleSize(), i = imageSize();
  return {t.width + i.width + contentInsets_.left + contentInsets_.right,
          std::max(t.height, i.height) + contentInsets_.top + contentInsets_.bottom};
}

cg::Size Button::intrinsicContentSize() const { return sizeThatFits({0, 0}); }

}  // namespace ui
