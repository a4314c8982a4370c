// An animation cut from one large image: each frame is a rectangle of the sheet (in points) shown
// for its duration; the image itself is the whole sheet. Not a slicer: frames share the sheet's
// pixels, and players show them through the layer's contents rectangle.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "image/TQAnimatedImage.h"
#include "platform/graphics/Geometry.h"
#include "platform/uikit/Image.h"

class TQSpriteSheetImage : public ui::Image, public TQAnimatedImage {
 public:
  using Ptr = std::shared_ptr<TQSpriteSheetImage>;
  // nullptr when the sheet has no pixels, a list is empty, or the lists differ in length.
  static Ptr initWithSpriteSheetImage(const ui::ImagePtr& image,
                                      const std::vector<cg::Rect>& contentRects,
                                      const std::vector<double>& frameDurations,
                                      std::uint64_t loopCount);
  std::string className() const override { return "TQSpriteSheetImage"; }

  const std::vector<cg::Rect>& contentRects() const { return contentRects_; }
  const std::vector<double>& frameDurations() const { return frameDurations_; }
  std::uint64_t loopCount() const { return loopCount_; }

  // The frame's rectangle in unit coordinates of the sheet, clipped to it (the whole sheet when
  // the index is out of range or nothing is left).
  cg::Rect contentsRectForCALayerAtIndex(std::uint64_t index) const;

  std::uint64_t animatedImageFrameCount() const override { return contentRects_.size(); }
  std::uint64_t animatedImageLoopCount() const override { return loopCount_; }
  std::uint64_t animatedImageBytesPerFrame() const override { return 0; }
  ui::ImagePtr animatedImageFrameAtIndex(std::uint64_t index) override;
  double animatedImageDurationAtIndex(std::uint64_t index) const override;
  std::optional<cg::Rect> animatedImageContentsRectAtIndex(std::uint64_t index) const override;

  TQSpriteSheetImage() : ui::Image(cg::SizeZero, 1) {}

 private:
  std::vector<cg::Rect> contentRects_;
  std::vector<double> frameDurations_;
  std::uint64_t loopCount_ = 0;
};
