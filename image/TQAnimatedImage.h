// What an animated image offers a view that plays it: frame count, loop count, bytes per frame, any
// frame's image and duration, and optionally a contents rectangle per frame (for sprite sheets).
// An interface only; it holds no frames.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/graphics/Geometry.h"
#include "platform/uikit/Image.h"

class TQAnimatedImage {
 public:
  virtual ~TQAnimatedImage() = default;
  virtual std::uint64_t animatedImageFrameCount() const = 0;
  virtual std::uint64_t animatedImageLoopCount() const = 0;  // 0: endless
  virtual std::uint64_t animatedImageBytesPerFrame() const = 0;
  virtual ui::ImagePtr animatedImageFrameAtIndex(std::uint64_t index) = 0;
  virtual double animatedImageDurationAtIndex(std::uint64_t index) const = 0;
  // Optional: nullopt from an image that does not implement it.
  virtual std::optional<cg::Rect> animatedImageContentsRectAtIndex(std::uint64_t) const { return std::nullopt; }
};
