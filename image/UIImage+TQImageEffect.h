// Image processing on any image: images from a colour or a drawing callback, drawing and resizing
// by content mode, cropping, insets, rounded corners with a border, rotation and flips, tinting,
// grayscale, blur presets on one blur-tint-saturate-mask routine, and an animated image from small
// GIF data. Every operation answers a new image (or nullptr) and never changes the receiver. Not a
// decoder or an encoder: pixels come from the images' bitmaps.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/foundation/Data.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Geometry.h"
#include "platform/uikit/Color.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/View.h"

namespace TQImageEffect {

// Corners in the top-left-origin sense of image coordinates.
using RectCorner = std::uint64_t;
inline constexpr RectCorner RectCornerTopLeft = 1;
inline constexpr RectCorner RectCornerTopRight = 2;
inline constexpr RectCorner RectCornerBottomLeft = 4;
inline constexpr RectCorner RectCornerBottomRight = 8;
inline constexpr RectCorner RectCornerAllCorners = ~RectCorner(0);

// Blend modes and line joins use the platform's numbering (0 normal; 0 miter, 1 round, 2 bevel).
using BlendMode = int;
inline constexpr BlendMode BlendModeNormal = 0;
inline constexpr BlendMode BlendModeDestinationIn = 22;
using LineJoin = int;

// The callback draws with the origin at the top left, in points.
using DrawBlock = std::function<void(cg::BitmapContext& context)>;

ui::ImagePtr TQ_imageWithSmallGIFData(const ns::Data& data, double scale);
ui::ImagePtr TQ_imageWithColor(const std::optional<ui::Color>& color);
ui::ImagePtr TQ_imageWithColor(const std::optional<ui::Color>& color, cg::Size size);
ui::ImagePtr TQ_imageWithSize(cg::Size size, const DrawBlock& drawBlock);

bool TQ_hasAlphaChannel(const ui::Image& image);
// Draws into `context` (the current context; nullptr when there is none), whose user space has the
// origin at the top left.
void TQ_drawInRect(const ui::Image& image, cg::Rect rect, ui::ViewContentMode contentMode,
                   bool clipsToBounds, cg::BitmapContext* context);

ui::ImagePtr TQ_imageByResizeToSize(const ui::Image& image, cg::Size size);
ui::ImagePtr TQ_imageByResizeToSize(const ui::Image& image, cg::Size size,
                                    ui::ViewContentMode contentMode);
ui::ImagePtr TQ_imageByCropToRect(const ui::Image& image, cg::Rect rect);
ui::ImagePtr TQ_imageByInsetEdge(const ui::Image& image, cg::EdgeInsets insets,
                                 const std::optional<ui::Color>& color);

ui::ImagePtr TQ_imageByRoundCornerRadius(const ui::Image& image, double radius);
ui::ImagePtr TQ_imageByRoundCornerRadius(const ui::Image& image, double radius, double borderWidth,
                                         const std::optional<ui::Color>& borderColor);
ui::ImagePtr TQ_imageByRoundCornerRadius(const ui::Image& image, double radius, RectCorner corners,
                                         double borderWidth,
                                         const std::optional<ui::Color>& borderColor,
                                         LineJoin borderLineJoin);

ui::ImagePtr TQ_imageByRotate(const ui::Image& image, double radians, bool fitSize);
ui::ImagePtr TQ_imageByRotateLeft90(const ui::Image& image);
ui::ImagePtr TQ_imageByRotateRight90(const ui::Image& image);
ui::ImagePtr TQ_imageByRotate180(const ui::Image& image);
ui::ImagePtr TQ_imageByFlipVertical(const ui::Image& image);
ui::ImagePtr TQ_imageByFlipHorizontal(const ui::Image& image);

ui::ImagePtr TQ_imageByTintColor(const ui::Image& image, const ui::Color& color);
ui::ImagePtr TQ_imageByGrayscale(const ui::Image& image);
ui::ImagePtr TQ_imageByBlurSoft(const ui::Image& image);
ui::ImagePtr TQ_imageByBlurLight(const ui::Image& image);
ui::ImagePtr TQ_imageByBlurExtraLight(const ui::Image& image);
ui::ImagePtr TQ_imageByBlurDark(const ui::Image& image);
ui::ImagePtr TQ_imageByBlurWithTint(const ui::Image& image, const ui::Color& tintColor);
// Radius in points; a tint (drawn over the result in `tintMode`) counts only when its alpha is
// above FLT_EPSILON; saturation 1 leaves colours alone; the mask's alpha limits where the effect
// shows.
ui::ImagePtr TQ_imageByBlurRadius(const ui::Image& image, double blurRadius,
                                  const std::optional<ui::Color>& tintColor, BlendMode tintMode,
                                  double saturation, const ui::ImagePtr& maskImage);

namespace detail {
// How a blur radius in pixels becomes box passes: an odd box size and 1 to 3 passes.
struct BoxBlurPlan {
  std::uint32_t boxSize = 0;
  int passes = 0;
};
BoxBlurPlan boxBlurPlan(double radiusPixels);
// The saturation matrix in 1/256 steps, rows by input channel B, G, R, A and columns by output
// channel.
std::array<std::int16_t, 16> saturationMatrix(double saturation);
// The corner set for a context flipped top to bottom.
RectCorner flippedCorners(RectCorner corners);
}  // namespace detail

}  // namespace TQImageEffect
