// One frame of a decoded image: its place on the canvas (offsets from the bottom-left corner), how long
// it shows, how it is disposed of and blended, and its image. A value record; copies copy the image too.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/uikit/Image.h"

using TQImageDisposeMethod = std::uint64_t;
inline constexpr TQImageDisposeMethod TQImageDisposeNone = 0;        // leave the canvas as it is
inline constexpr TQImageDisposeMethod TQImageDisposeBackground = 1;  // clear the frame's rectangle after it
inline constexpr TQImageDisposeMethod TQImageDisposePrevious = 2;    // restore the canvas as it was before

using TQImageBlendMethod = std::uint64_t;
inline constexpr TQImageBlendMethod TQImageBlendNone = 0;  // the frame's pixels replace the rectangle
inline constexpr TQImageBlendMethod TQImageBlendOver = 1;  // alpha-composite over the canvas

class TQImageFrame {
 public:
  using Ptr = std::shared_ptr<TQImageFrame>;
  virtual ~TQImageFrame() = default;

  static Ptr frameWithImage(ui::ImagePtr image);
  // Every field, and a copy of the image.
  virtual Ptr copy() const;

  std::uint64_t index = 0;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::uint64_t offsetX = 0;
  std::uint64_t offsetY = 0;
  double duration = 0;
  TQImageDisposeMethod dispose = TQImageDisposeNone;
  TQImageBlendMethod blend = TQImageBlendNone;
  ui::ImagePtr image;
};
