/*
 * Builds a bar from a background image and two image buttons, and forwards their presses to blocks
 * set by the owner. create constructs the view and then runs build, which adds the children; the
 * blocks can be set or replaced afterwards through setShutDownRefresh. Layout stretches the
 * background and keeps the refresh button at the right edge.
 */
#include "paylane/pay/ui/APayH5WapViewToolbar.h"

#include "platform/uikit/Color.h"

namespace {

// 42 is the button's 22 plus a margin of 20, mirroring the left button: at width 320 it starts at
// 278 and ends at 300.
cg::Rect refreshFrame(double width) { return {{width - 42, 11}, {22, 22}}; }

}  // namespace

std::shared_ptr<APayH5WapViewToolbar> APayH5WapViewToolbar::create(cg::Rect frame, const std::string& bundleName) {
  auto bar = ui::make<APayH5WapViewToolbar>(frame);
  bar->build(bundleName);
  return bar;
}

void APayH5WapViewToolbar::build(const std::string& bundleName) {
  setBackgroundColor(ui::Color::clearColor());
  bgImageView_ = ui::make<ui::ImageView>(bounds());
  bgImageView_->setImage(imageNamedInBundle("bar", bundleName));
  addSubview(bgImageView_);

  // The actions hold the toolbar weakly: a button never keeps its own toolbar alive.
  auto makeButton = [&](cg::Rect at, const char* normal, const char* highlighted, void (APayH5WapViewToolbar::*action)()) {
    auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
    button->setFrame(at);
    button->setBackgroundImage(imageNamedInBundle(normal, bundleName), ui::ControlStateNormal);
    button->setBackgroundImage(imageNamedInBundle(highlighted, bundleName), ui::ControlStateHighlighted);
    button->addTarget(nullptr, [this, action](ui::Control& sender) {
      // Only reachable while the button sits in this toolbar.
      if (sender.superview().get() == this) (this->*action)();
    }, ui::ControlEventTouchUpInside);
    addSubview(button);
    return button;
  };
  shutDownButton_ = makeButton({{20, 11}, {22, 22}}, "shutdown", "shutdown_click", &APayH5WapViewToolbar::shutDown);
  refreshButton_ = makeButton(refreshFrame(bounds().size.width), "refresh", "refresh_click", &APayH5WapViewToolbar::refresh);
}

// Replaces both blocks together; passing an empty one leaves its button without effect.
void APayH5WapViewToolbar::setShutDownRefresh(Block shutDown, Block refresh) {
  shutDownBlock_ = std::move(shutDown);
  refreshBlock_ = std::move(refresh);
}

void APayH5WapViewToolbar::shutDown() {
  if (shutDownBlock_) {
    auto block = shutDownBlock_;  // the block may replace itself
    block();
  }
}

void APayH5WapViewToolbar::refresh() {
  if (refreshBlock_) {
    // Copied as in shutDown, since a call to setShutDownRefresh from inside the block would
    // otherwise destroy the function while it runs.
    auto block = refreshBlock_;
    block();
  }
}

ui::Image::Ptr APayH5WapViewToolbar::imageNamedInBundle(const std::string& name, const std::string& bundleName) {
  return ui::Image::imageNamed(bundleName + "/" + name);
}

void APayH5WapViewToolbar::layoutSubviews() {
  View::layoutSubviews();
  // Before build has run there are no children to place, and the button pointer below would be
  // null.
  if (!bgImageView_) return;
  bgImageView_->setFrame(bounds());
  // The left button sits at a fixed offset, so only this one depends on the width.
  refreshButton_->setFrame(refreshFrame(bounds().size.width));
}
