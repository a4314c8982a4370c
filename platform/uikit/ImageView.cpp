/*
 * Sizes an image view by its image and asks for a redraw when the image changes; changing it
 * leaves the frame alone.
 */
#include "platform/uikit/ImageView.h"

namespace ui {

ImageView::ImageView(const ImagePtr& image)
    : ImageView(image ? cg::RectMake(0, 0, image->size().width, image->size().height) : cg::RectZero) {
  // A delegating constructor cannot initialise members, hence the assignment.
  image_ = image;
}

void ImageView::setImage(const ImagePtr& image) {
  image_ = image;
  setNeedsDisplay();
}

cg::Size ImageView::sizeThatFits(cg::Size) const { return image_ ? image_->size() : cg::Size{0, 0}; }

cg::Size ImageView::intrinsicContentSize() const {
  return image_ ? image_->size() : cg::Size{NoIntrinsicMetric, NoIntrinsicMetric};
}

}  // namespace ui
