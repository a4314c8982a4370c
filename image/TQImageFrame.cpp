/*
 * Wraps an image in a frame, and duplicates frames.
 */
#include "image/TQImageFrame.h"

TQImageFrame::Ptr TQImageFrame::frameWithImage(ui::ImagePtr image) {
  auto f = std::make_shared<TQImageFrame>();
  f->image = std::move(image);
  return f;
}

TQImageFrame::Ptr TQImageFrame::copy() const {
  auto f = std::make_shared<TQImageFrame>(*this);
  // The copy above still shares the image object; a null one stays null.
  if (image) f->image = std::make_shared<ui::Image>(*image);
  return f;
}
