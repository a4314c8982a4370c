/*
 * Adds an image view to the titled automatic footer and leaves the image sequences to images_. A
 * state change starts or stops the animation, and layout fits the view into the space left of the
 * title.
 */
#include "platformsdk/uikit/TQRefreshAutoGifFooter.h"

#include "platformsdk/uikit/UILabel+TQRefresh.h"
#include "platformsdk/uikit/UIView+TQExtension.h"

using namespace TQExtension;

const std::shared_ptr<ui::ImageView>& TQRefreshAutoGifFooter::gifView() {
  return images_.view(*this);
}

void TQRefreshAutoGifFooter::setImages(const std::vector<ui::ImagePtr>& images, double duration,
                                       TQRefreshState state) {
  images_.setImages(*this, images, duration, state);
}

void TQRefreshAutoGifFooter::setImages(const std::vector<ui::ImagePtr>& images,
                                       TQRefreshState state) {
  // Allows 0.1 per image, so 12 images get a duration of 1.2.
  setImages(images, static_cast<double>(images.size()) * 0.1, state);
}

void TQRefreshAutoGifFooter::prepare() {
  TQRefreshAutoStateFooter::prepare();
  // Has to follow the base prepare, which sets the inset to 25.
  setLabelLeftInset(20);
}

void TQRefreshAutoGifFooter::placeSubviews() {
  TQRefreshAutoStateFooter::placeSubviews();
  auto gif = gifView();
  if (!gif->constraints().empty()) return;
  gif->setFrame(bounds());
  if (refreshingTitleHidden()) {
    gif->setContentMode(ui::ViewContentMode::Center);
  } else {
    gif->setContentMode(ui::ViewContentMode::Right);
    // Footer 320, inset 20 and title 100 give 160 - 20 - 50 = 90; a centred title starts at 110,
    // so the right-aligned image ends 20 before it.
    setTQ_w(*gif,
            TQ_w(*this) * 0.5 - labelLeftInset() - TQRefresh::TQ_textWith(*stateLabel()) * 0.5);
  }
}

void TQRefreshAutoGifFooter::setState(TQRefreshState state) {
  if (this->state() == state) return;
  TQRefreshAutoStateFooter::setState(state);
  auto gif = gifView();
  if (state == TQRefreshStateRefreshing) {
    if (images_.imagesFor(state)) {
      gif->setHidden(false);
      images_.show(*gif, state);
    }
  } else if (state == TQRefreshStateIdle || state == TQRefreshStateNoMoreData) {
    gif->stopAnimating();
    gif->setHidden(true);
  }
}
