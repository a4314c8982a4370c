/*
 * Adds image sequences to the state header. Dragging picks a still from the idle images by pull
 * percent, while the pulling and refreshing states show their own images. Storage and playback are
 * left to the shared image helper, and layout fits the image view to the left of the labels.
 */
#include "platformsdk/uikit/TQRefreshGifHeader.h"

#include <algorithm>

#include "platformsdk/uikit/UILabel+TQRefresh.h"
#include "platformsdk/uikit/UIView+TQExtension.h"

using namespace TQExtension;

const std::shared_ptr<ui::ImageView>& TQRefreshGifHeader::gifView() { return images_.view(*this); }

void TQRefreshGifHeader::setImages(const std::vector<ui::ImagePtr>& images, double duration,
                                   TQRefreshState state) {
  images_.setImages(*this, images, duration, state);
}

void TQRefreshGifHeader::setImages(const std::vector<ui::ImagePtr>& images, TQRefreshState state) {
  setImages(images, static_cast<double>(images.size()) * 0.1, state);
}

void TQRefreshGifHeader::prepare() {
  TQRefreshStateHeader::prepare();
  setLabelLeftInset(20);
}

void TQRefreshGifHeader::setPullingPercent(double percent) {
  TQRefreshStateHeader::setPullingPercent(percent);
  if (state() == TQRefreshStateIdle) images_.showPulling(*gifView(), percent);
}

void TQRefreshGifHeader::setState(TQRefreshState state) {
  if (this->state() == state) return;
  TQRefreshStateHeader::setState(state);
  if (state == TQRefreshStatePulling || state == TQRefreshStateRefreshing) {
    images_.show(*gifView(), state);
  } else if (state == TQRefreshStateIdle) {
    // No image is set here; the next idle pull percent picks one, including the 0 that the header
    // sets once its closing animation ends.
    gifView()->stopAnimating();
  }
}

void TQRefreshGifHeader::placeSubviews() {
  TQRefreshStateHeader::placeSubviews();
  auto gif = gifView();
  // An image view with constraints is positioned by its owner, so its frame and content mode stay
  // untouched.
  if (!gif->constraints().empty()) return;
  gif->setFrame(bounds());
  if (stateLabel()->isHidden() && lastUpdatedTimeLabel()->isHidden()) {
    gif->setContentMode(ui::ViewContentMode::Center);
    return;
  }
  gif->setContentMode(ui::ViewContentMode::Right);
  double stateWidth = TQRefresh::TQ_textWith(*stateLabel());
  double timeWidth =
      lastUpdatedTimeLabel()->isHidden() ? 0 : TQRefresh::TQ_textWith(*lastUpdatedTimeLabel());
  // The view ends where the text's left inset begins, and right alignment puts the image against
  // that edge. With width 320, widest text 100 and inset 20, the image view is 160 - 50 - 20 = 90
  // wide.
  setTQ_w(*gif, TQ_w(*this) * 0.5 - std::max(stateWidth, timeWidth) * 0.5 - labelLeftInset());
}
