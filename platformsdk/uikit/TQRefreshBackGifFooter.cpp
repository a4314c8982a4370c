/*
 * Drives an image view from both the pull distance and the state of a back footer. While idle, the
 * pulling percent is passed to images_ to choose what to show; the pulling and refreshing states
 * show their own sequences. Layout then places the view beside the title.
 */
#include "platformsdk/uikit/TQRefreshBackGifFooter.h"

#include "platformsdk/uikit/UILabel+TQRefresh.h"
#include "platformsdk/uikit/UIView+TQExtension.h"

using namespace TQExtension;

const std::shared_ptr<ui::ImageView>& TQRefreshBackGifFooter::gifView() {
  return images_.view(*this);
}

void TQRefreshBackGifFooter::setImages(const std::vector<ui::ImagePtr>& images, double duration,
                                       TQRefreshState state) {
  images_.setImages(*this, images, duration, state);
}

void TQRefreshBackGifFooter::setImages(const std::vector<ui::ImagePtr>& images,
                                       TQRefreshState state) {
  // Allows 0.1 per image: 8 images get a duration of 0.8.
  setImages(images, static_cast<double>(images.size()) * 0.1, state);
}

void TQRefreshBackGifFooter::prepare() {
  TQRefreshBackStateFooter::prepare();
  setLabelLeftInset(20);
}

void TQRefreshBackGifFooter::setPullingPercent(double percent) {
  TQRefreshBackStateFooter::setPullingPercent(percent);
  // Limited to idle so that further dragging does not disturb the sequence started for the pulling
  // state.
  if (state() == TQRefreshStateIdle) images_.showPulling(*gifView(), percent);
}

void TQRefreshBackGifFooter::setState(TQRefreshState state) {
  if (this->state() == state) return;
  TQRefreshBackStateFooter::setState(state);
  if (state == TQRefreshStatePulling || state == TQRefreshStateRefreshing) {
    images_.show(*gifView(), state);
  } else if (state == TQRefreshStateIdle) {
    gifView()->stopAnimating();
  }
}

void TQRefreshBackGifFooter::placeSubviews() {
  TQRefreshBackStateFooter::placeSubviews();
  auto gif = gifView();
  if (!gif->constraints().empty()) return;
  gif->setFrame(bounds());
  // With no visible title the image takes the middle of the footer.
  if (stateLabel()->isHidden()) {
    gif->setContentMode(ui::ViewContentMode::Center);
  } else {
    gif->setContentMode(ui::ViewContentMode::Right);
    // For footer 400, inset 20 and title 120 the width is 200 - 20 - 60 = 120, which leaves 20
    // before a centred title.
    setTQ_w(*gif,
            TQ_w(*this) * 0.5 - labelLeftInset() - TQRefresh::TQ_textWith(*stateLabel()) * 0.5);
  }
}
