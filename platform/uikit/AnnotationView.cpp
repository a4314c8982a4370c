/*
 * Stores the image and resizes the view around its origin; null keeps the old size.
 */
#include "platform/uikit/AnnotationView.h"

namespace ui {

void AnnotationView::setImage(const ImagePtr& image) {
  image_ = image;
  if (image) {
    cg::Rect f = frame();
    f.size = image->size();
    setFrame(f);
  }
  setNeedsDisplay();
}

}  // namespace ui
