// An image view: the image (and a highlighted one), and the frame-animation flags of image
// sequences. Sized by its image when made with one.
#pragma once

#include <atomic>
#include <vector>

#include "platform/uikit/Image.h"
#include "platform/uikit/View.h"

namespace ui {

class ImageView : public View {
 public:
  ImageView() : ImageView(cg::RectZero) {}
  explicit ImageView(cg::Rect frame) : View(frame) { setDefaultInteraction(false); }
  // The frame takes the image's size.
  explicit ImageView(const ImagePtr& image);
  std::string className() const override { return "UIImageView"; }

  const ImagePtr& image() const { return image_; }
  virtual void setImage(const ImagePtr& image);
  const ImagePtr& highlightedImage() const { return highlightedImage_; }
  virtual void setHighlightedImage(const ImagePtr& image) { highlightedImage_ = image; }
  bool isHighlighted() const { return highlighted_; }
  // Atomic: loaders read it off the main thread to decide on a fade.
  virtual void setHighlighted(bool h) { highlighted_ = h; }

  const std::vector<ImagePtr>& animationImages() const { return animationImages_; }
  virtual void setAnimationImages(std::vector<ImagePtr> images) { animationImages_ = std::move(images); }
  double animationDuration() const { return animationDuration_; }
  void setAnimationDuration(double d) { animationDuration_ = d; }
  int animationRepeatCount() const { return animationRepeatCount_; }
  void setAnimationRepeatCount(int n) { animationRepeatCount_ = n; }
  virtual void startAnimating() { animating_ = !animationImages_.empty(); }
  virtual void stopAnimating() { animating_ = false; }
  virtual bool isAnimating() const { return animating_; }

  cg::Size sizeThatFits(cg::Size size) const override;
  cg::Size intrinsicContentSize() const override;

 private:
  ImagePtr image_;
  ImagePtr highlightedImage_;
  std::atomic<bool> highlighted_{false};
  std::vector<ImagePtr> animationImages_;
  double animationDuration_ = 0;
  int animationRepeatCount_ = 0;
  bool animating_ = false;
};

}  // namespace ui
