/*
 * Builds an animation whose frames are all the same image object, told apart by a rectangle and a
 * duration at the same index. Creation refuses lists of unequal length, so one index serves both.
 * One lookup gives the rectangle as stored, another as fractions of the sheet for a layer.
 */
#include "image/TQSpriteSheetImage.h"

#include <algorithm>

TQSpriteSheetImage::Ptr TQSpriteSheetImage::initWithSpriteSheetImage(
    const ui::ImagePtr& image, const std::vector<cg::Rect>& contentRects,
    const std::vector<double>& frameDurations, std::uint64_t loopCount) {
  if (!image || !image->CGImage() || contentRects.empty() || frameDurations.empty() ||
      contentRects.size() != frameDurations.size())
    return nullptr;
  auto sheet = std::make_shared<TQSpriteSheetImage>();
  sheet->setCGImage(image->CGImage(), image->scale(), image->imageOrientation());
  sheet->contentRects_ = contentRects;
  sheet->frameDurations_ = frameDurations;
  sheet->loopCount_ = loopCount;
  return sheet;
}

cg::Rect TQSpriteSheetImage::contentsRectForCALayerAtIndex(std::uint64_t index) const {
  const cg::Rect unit{0, 0, 1, 1};
  if (index >= contentRects_.size()) return unit;
  cg::Size s = size();
  if (s.width <= 0.01 || s.height <= 0.01) return unit;
  const cg::Rect& r = contentRects_[index];
  double x0 = std::max(r.origin.x / s.width, 0.0), y0 = std::max(r.origin.y / s.height, 0.0);
  double x1 = std::min((r.origin.x + r.size.width) / s.width, 1.0);
  double y1 = std::min((r.origin.y + r.size.height) / s.height, 1.0);
  // On a sheet 100 points wide, x 80 and width 40 give x0 0.8 and x1 clipped to 1, so a width of
  // 0.2. Negating the comparisons sends NaN to the whole sheet too.
  if (!(x1 > x0) || !(y1 > y0)) return unit;
  return {x0, y0, x1 - x0, y1 - y0};
}

ui::ImagePtr TQSpriteSheetImage::animatedImageFrameAtIndex(std::uint64_t) {
  return std::static_pointer_cast<ui::Image>(shared_from_this());
}

double TQSpriteSheetImage::animatedImageDurationAtIndex(std::uint64_t index) const {
  return index < frameDurations_.size() ? frameDurations_[index] : 0;
}

std::optional<cg::Rect> TQSpriteSheetImage::animatedImageContentsRectAtIndex(
    std::uint64_t index) const {
  return index < contentRects_.size() ? contentRects_[index] : cg::RectZero;
}
