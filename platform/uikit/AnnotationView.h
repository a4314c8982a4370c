// A map annotation's view: an image, a highlighted flag and the annotation's anchor offsets.
// Only what image loading needs; no map is drawn here.
#pragma once

#include <atomic>
#include <string>

#include "platform/uikit/Image.h"
#include "platform/uikit/View.h"

namespace ui {

class AnnotationView : public View {
 public:
  AnnotationView() : View(cg::RectZero) {}
  std::string className() const override { return "MKAnnotationView"; }

  const ImagePtr& image() const { return image_; }
  // The view takes the image's size.
  void setImage(const ImagePtr& image);
  // Atomic: loaders read it off the main thread to decide on a fade.
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool highlighted) { highlighted_ = highlighted; }
  cg::Point centerOffset;
  cg::Point calloutOffset;

 private:
  ImagePtr image_;
  std::atomic<bool> highlighted_{false};
};

}  // namespace ui
