/*
 * Supplies bundle images, one-colour images and gradients drawn pixel by pixel. The gradient code
 * validates the size, picks a start and end point from the type, then projects every pixel onto
 * that line to find its colour. The result is written as premultiplied bytes into a bitmap that
 * becomes an image at scale 1.
 */
#include <algorithm>
#include <cmath>

#include "platform/graphics/Bitmap.h"
#include "platformsdk/uikit/NSString+URLEncode.h"
#include "platformsdk/uikit/UIImage+TQColor.h"

namespace TQColor {

ui::ImagePtr sdkImageNamed(const std::string& name) {
  return ui::Image::imageNamed(URLEncode::getImagePath(name));
}

ui::ImagePtr imageWithColor(const ui::Color& color) {
  return ui::Image::imageWithColor(color, {1, 1});
}

ui::ImagePtr gradientColorImageFromColors(const std::vector<ui::Color>& colors, int gradientType,
                                          cg::Size imgSize) {
  // Written as !(x > 0) so that NaN is refused along with zero and negative sizes.
  if (colors.empty() || !(imgSize.width > 0) || !(imgSize.height > 0)) return nullptr;
  const double fw = std::ceil(imgSize.width), fh = std::ceil(imgSize.height);
  // Bounds the values before the conversion to integers, which is undefined for a double out of
  // range.
  if (fw > 1e9 || fh > 1e9) return nullptr;
  const auto w = static_cast<std::size_t>(fw), h = static_cast<std::size_t>(fh);
  auto rowBytes = cg::checkedRowBytes(w, h);
  if (!rowBytes) return nullptr;

  cg::Point start{0, 0}, end{0, imgSize.height};
  switch (gradientType) {
    case 1:
      end = {imgSize.width, 0};
      break;
    case 2:
      end = {imgSize.width, imgSize.height};
      break;
    case 3:
      start = {imgSize.width, 0};
      end = {0, imgSize.height};
      break;
    default:
      break;
  }
  const double dx = end.x - start.x, dy = end.y - start.y, length2 = dx * dx + dy * dy;
  auto channel = [](double v) { return std::clamp(v, 0.0, 1.0); };
  auto colourAt = [&](double t) {
    // Must come first: with one colour, size() - 2 below would wrap round.
    if (colors.size() == 1) return colors.front();
    double pos = std::clamp(t, 0.0, 1.0) * static_cast<double>(colors.size() - 1);
    // The cap keeps i + 1 valid at t = 1. With three colours, t = 0.49 gives pos 0.98, so i is 0
    // and f is 0.98; t = 1 gives i = 1 and f = 1, the last colour.
    std::size_t i = std::min(static_cast<std::size_t>(pos), colors.size() - 2);
    double f = pos - static_cast<double>(i);
    const ui::Color &a = colors[i], &b = colors[i + 1];
    return ui::Color::colorWithRed(a.red + (b.red - a.red) * f, a.green + (b.green - a.green) * f,
                                   a.blue + (b.blue - a.blue) * f,
                                   a.alpha + (b.alpha - a.alpha) * f);
  };

  std::vector<std::uint8_t> pixels(*rowBytes * h);
  for (std::size_t y = 0; y < h; ++y) {
    for (std::size_t x = 0; x < w; ++x) {
      double px = static_cast<double>(x) + 0.5 - start.x,
             py = static_cast<double>(y) + 0.5 - start.y;
      // Projects the pixel's centre on the gradient line. In a 50 high top-to-bottom image, row 24
      // gives 24.5 / 50 = 0.49. Rounding the size up can put the last centre past the end, which
      // colourAt clamps.
      ui::Color c = colourAt(length2 > 0 ? (px * dx + py * dy) / length2 : 0);
      double alpha = channel(c.alpha);
      std::uint8_t* p = &pixels[y * *rowBytes + x * 4];  // premultiplied B, G, R, A
      // Opaque red at half alpha stores 128 in both the red and alpha bytes.
      p[0] = static_cast<std::uint8_t>(std::lround(channel(c.blue) * alpha * 255));
      p[1] = static_cast<std::uint8_t>(std::lround(channel(c.green) * alpha * 255));
      p[2] = static_cast<std::uint8_t>(std::lround(channel(c.red) * alpha * 255));
      p[3] = static_cast<std::uint8_t>(std::lround(alpha * 255));
    }
  }
  auto bitmap = cg::Bitmap::create(w, h, *rowBytes, cg::BitmapDisplayAlpha, std::move(pixels));
  return bitmap ? ui::Image::imageWithCGImage(bitmap, 1) : nullptr;
}

}  // namespace TQColor
