/*
 * Makes images from colours, drawing callbacks, GIF data or an existing image by cropping,
 * resizing, rounding, rotating, flipping, tinting and blurring. Drawing operations that work in
 * points open a scaled canvas with beginContext, draw, and wrap the pixels at the same scale with
 * endContext. The blur and greyscale calls all end in TQ_imageByBlurRadius, which converts the
 * bitmap to premultiplied pixels, runs box passes and a saturation matrix over two swapped
 * buffers, and hands the result to mergeImage for tint and mask. Input that cannot be used yields
 * null, and no state is kept between calls.
 */
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <numeric>
#include <utility>
#include <vector>

#include "image/TQImage.h"
#include "image/TQImageBitmapHelpers.h"
#include "image/UIImage+TQImageEffect.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/ImageSource.h"
#include "platform/uikit/Screen.h"

namespace TQImageEffect {

namespace {

constexpr double kEpsilon = FLT_EPSILON;
// vImage's codes for an allocation failure and an unusable pixel format.
constexpr long kAllocationError = -21771;
constexpr long kFormatError = -21778;

void logError(const char* fmt, const ui::Image& image, double a = 0, double b = 0, long code = 0) {
  char buf[256];
  if (std::string_view(fmt).find("%.2f") != std::string_view::npos)
    std::snprintf(buf, sizeof buf, fmt, a, b);
  else if (std::string_view(fmt).find("%zi") != std::string_view::npos)
    std::snprintf(buf, sizeof buf, fmt, code);
  else
    std::snprintf(buf, sizeof buf, "%s", fmt);
  ns::log(std::string("UIImage+TQAdd error: ") + buf + image.description());
}

double screenScale() { return ui::Screen::mainScreen()->scale(); }

// Whole pixels for a length in points (partial pixels count, as image contexts do).
std::size_t pixels(double points, double scale) {
  double v = points * scale;
  // Written as a negated test so that NaN also ends up as 0, which `beginContext` turns into a
  // null context. The upper bound keeps the cast below within range.
  if (!(v > 0) || v > 1e9) return 0;
  // The small slack absorbs rounding noise: 100.0000000001 gives 100 pixels, while 100.2 gives
  // 101.
  return std::size_t(std::ceil(v - 1e-9));
}

// A context of `size` points at `scale`, origin at the top left when `topLeft`, else at the bottom
// left (the bitmap's own orientation).
std::unique_ptr<cg::BitmapContext> beginContext(cg::Size size, double scale, bool topLeft) {
  if (!(scale > 0)) scale = 1;
  std::size_t w = pixels(size.width, scale), h = pixels(size.height, scale);
  if (w == 0 || h == 0) return nullptr;
  auto ctx = cg::BitmapContext::create(w, h, cg::BitmapDisplayAlpha);
  if (!ctx) return nullptr;
  if (topLeft) {
    // Point (x, y) now lands at pixel (x * scale, h - y * scale), counted from the bottom left.
    // With 100 rows at scale 2, y = 10 maps to 80, so y grows downwards for the caller.
    ctx->translateCTM(0, double(h));
    ctx->scaleCTM(scale, -scale);
  } else {
    ctx->scaleCTM(scale, scale);
  }
  return ctx;
}

// `scale` must be the value given to `beginContext`, with the same fallback to 1, or the image's
// size in points would differ from the one asked for.
ui::ImagePtr endContext(cg::BitmapContext& ctx, double scale) {
  return ui::Image::imageWithCGImage(ctx.makeImage(), scale > 0 ? scale : 1);
}

// The image's bitmap as it is shown (turned upright for its orientation).
cg::BitmapPtr uprightBitmap(const ui::Image& image) {
  const cg::BitmapPtr& bitmap = image.CGImage();
  if (!bitmap || image.imageOrientation() == ui::ImageOrientation::Up) return bitmap;
  return ImageCreateCopyWithOrientation(bitmap, image.imageOrientation(), cg::BitmapDisplayAlpha);
}

// Draws the image upright into `rect` of a top-left-origin context.
void drawImageTopLeft(cg::BitmapContext& ctx, const ui::Image& image, cg::Rect rect) {
  cg::BitmapPtr bitmap = uprightBitmap(image);
  if (!bitmap || rect.size.width == 0 || rect.size.height == 0) return;
  ctx.saveGState();
  // Bitmaps draw with y up, so in this flipped context they would come out upside down. Moving to
  // the bottom edge of `rect` and flipping y once more cancels that, and the saved state keeps the
  // change from reaching later drawing.
  ctx.translateCTM(rect.origin.x, rect.origin.y + rect.size.height);
  ctx.scaleCTM(1, -1);
  ctx.drawImage(cg::RectMake(0, 0, rect.size.width, rect.size.height), bitmap);
  ctx.restoreGState();
}

// A rounded rectangle path; corner bits name corners with min y as "top", the path's own sense.
void addRoundedRect(cg::BitmapContext& ctx, cg::Rect r, RectCorner corners, double radius) {
  const double x0 = r.origin.x, y0 = r.origin.y, x1 = x0 + r.size.width, y1 = y0 + r.size.height;
  // Two corners share each side, so the radius is held to half the shorter one: 50 on a 100 x 40
  // rectangle becomes 20. Both sides must be non-negative, because std::clamp needs its lower
  // bound not above its upper one.
  radius = std::clamp(radius, 0.0, std::min(r.size.width, r.size.height) / 2);
  const double r1 = corners & RectCornerTopLeft ? radius : 0,
               r2 = corners & RectCornerTopRight ? radius : 0;
  const double r4 = corners & RectCornerBottomLeft ? radius : 0,
               r8 = corners & RectCornerBottomRight ? radius : 0;
  ctx.beginPath();
  ctx.moveToPoint(x0 + r1, y0);
  ctx.addLineToPoint(x1 - r2, y0);
  if (r2 > 0) ctx.addArc(x1 - r2, y0 + r2, r2, -M_PI / 2, 0, false);
  ctx.addLineToPoint(x1, y1 - r8);
  if (r8 > 0) ctx.addArc(x1 - r8, y1 - r8, r8, 0, M_PI / 2, false);
  ctx.addLineToPoint(x0 + r4, y1);
  if (r4 > 0) ctx.addArc(x0 + r4, y1 - r4, r4, M_PI / 2, M_PI, false);
  ctx.addLineToPoint(x0, y0 + r1);
  if (r1 > 0) ctx.addArc(x0 + r1, y0 + r1, r1, M_PI, 3 * M_PI / 2, false);
  ctx.closePath();
}

// Where an image of `size` lands in `rect` for a content mode (top-left coordinates).
cg::Rect layoutRect(cg::Rect rect, cg::Size size, ui::ViewContentMode mode) {
  rect = cg::RectStandardize(rect);
  size.width = std::fabs(size.width);
  size.height = std::fabs(size.height);
  const cg::Point center{cg::RectGetMidX(rect), cg::RectGetMidY(rect)};
  using M = ui::ViewContentMode;
  switch (mode) {
    case M::ScaleAspectFit:
    case M::ScaleAspectFill: {
      // Guards the divisions below. The zero-sized result makes `TQ_drawInRect` return without
      // drawing.
      if (size.width < 0.01 || size.height < 0.01 || rect.size.width < 0.01 ||
          rect.size.height < 0.01)
        return cg::RectMake(center.x, center.y, 0, 0);
      // Fit scales by the side that fills up first, fill by the other one. A 200 x 100 image in a
      // 100 x 100 rect at the origin is wider: fit uses the width, f = 0.5, giving 100 x 50 at y =
      // 25; fill uses the height, f = 1, giving 200 x 100 at x = -50.
      const bool wider = size.width / size.height >= rect.size.width / rect.size.height;
      const bool useWidth = mode == M::ScaleAspectFit ? wider : !wider;
      const double f = useWidth ? rect.size.width / size.width : rect.size.height / size.height;
      size.width *= f;
      size.height *= f;
      return cg::RectMake(center.x - size.width / 2, center.y - size.height / 2, size.width,
                          size.height);
    }
    case M::Center:
      return cg::RectMake(center.x - size.width / 2, center.y - size.height / 2, size.width,
                          size.height);
    case M::Top:
      return cg::RectMake(center.x - size.width / 2, rect.origin.y, size.width, size.height);
    case M::Bottom:
      return cg::RectMake(center.x - size.width / 2, cg::RectGetMaxY(rect) - size.height,
                          size.width, size.height);
    case M::Left:
      return cg::RectMake(rect.origin.x, center.y - size.height / 2, size.width, size.height);
    case M::Right:
      return cg::RectMake(cg::RectGetMaxX(rect) - size.width, center.y - size.height / 2,
                          size.width, size.height);
    case M::TopLeft:
      return cg::RectMake(rect.origin.x, rect.origin.y, size.width, size.height);
    case M::TopRight:
      return cg::RectMake(cg::RectGetMaxX(rect) - size.width, rect.origin.y, size.width,
                          size.height);
    case M::BottomLeft:
      return cg::RectMake(rect.origin.x, cg::RectGetMaxY(rect) - size.height, size.width,
                          size.height);
    case M::BottomRight:
      return cg::RectMake(cg::RectGetMaxX(rect) - size.width, cg::RectGetMaxY(rect) - size.height,
                          size.width, size.height);
    // Scale-to-fill and modes without a case of their own stretch over the whole rect.
    default:
      return rect;
  }
}

// ---- Blur kernels on premultiplied B, G, R, A rows of width x 4 bytes ----

// Largest box kept: its sums stay inside 32 bits and far exceed any image the pixel cap allows.
constexpr std::uint32_t kMaxBox = 65535;

// One box pass with edge extension: horizontal running sums per row, then vertical running sums per
// column. Horizontal rows are made on demand into a ring of box + 1 rows (all a vertical window
// needs), so the scratch stays small and in cache. Cost per pixel does not depend on the box size.
struct BoxScratch {
  std::vector<std::uint8_t> ring;
  std::vector<std::size_t> ringRow;
  std::vector<std::uint32_t> columns;
};

// Averages over a window of 2k + 1 samples in each direction, so `box` must be odd for the
// division to match the window. `w` and `h` must be at least 1, because the edge clamps compute n
// - 1 in unsigned arithmetic.
void boxConvolve(const std::uint8_t* src, std::uint8_t* dst, BoxScratch& scratch, std::size_t w,
                 std::size_t h, std::uint32_t box) {
  const std::size_t k = box / 2;
  const std::uint64_t mul = ((std::uint64_t(1) << 32) + box - 1) / box;
  const std::uint32_t half = box / 2;
  // Multiplying by the rounded-up reciprocal is exact while the largest sum times the box stays
  // below 2^32, that is for boxes below 4096; larger boxes divide plainly.
  const bool fast = box < 4096;
  auto div = [&](std::uint32_t s) -> std::uint8_t {
    // Adding half the box first rounds to nearest: with box 3, a sum of 40 gives 41 / 3 = 13 and
    // 80 gives 81 / 3 = 27.
    return fast ? std::uint8_t((std::uint64_t(s + half) * mul) >> 32)
                : std::uint8_t((s + half) / box);
  };
  const std::size_t stride = w * 4;
  // Sum of the window around index 0 with edge extension: index 0 counted k + 1 times, then 1..k
  // clamped to n - 1.
  auto initialSum = [&](auto at, std::size_t n) {
    std::uint32_t s = std::uint32_t(at(0)) * std::uint32_t(k + 1);
    const std::size_t inside = std::min(k, n - 1);
    for (std::size_t i = 1; i <= inside; ++i) s += at(i);
    // Samples past the end repeat the last one. With n = 3 and k = 5, `inside` is 2 and the last
    // sample is added 3 more times, so the sum still has 2k + 1 = 11 terms.
    s += std::uint32_t(k - inside) * at(n - 1);
    return s;
  };
  // Moving from y to y + 1 needs row y - k to subtract and row y + k + 1 to add, a span of 2k + 2
  // = box + 1 rows, so neither can overwrite the other. A shorter image gets one slot for each
  // row.
  const std::size_t ringRows = std::min<std::size_t>(std::size_t(box) + 1, h);
  scratch.ring.resize(ringRows * stride);
  // Cleared for each pass: the scratch is reused with a different `src`, and a row cached by the
  // last pass would otherwise be taken as current.
  scratch.ringRow.assign(ringRows, SIZE_MAX);
  scratch.columns.resize(stride);
  auto horizontal = [&](std::size_t y) -> const std::uint8_t* {
    const std::size_t slot = y % ringRows;
    std::uint8_t* out = scratch.ring.data() + slot * stride;
    if (scratch.ringRow[slot] == y) return out;
    scratch.ringRow[slot] = y;
    const std::uint8_t* row = src + y * stride;
    for (std::size_t c = 0; c < 4; ++c) {
      std::uint32_t s = initialSum([&](std::size_t i) { return row[i * 4 + c]; }, w);
      for (std::size_t x = 0; x < w; ++x) {
        out[x * 4 + c] = div(s);
        // Slides the window one pixel: the sample entering on the right is added and the one
        // leaving on the left removed, both clamped to the row. For 10, 20, 30 with box 3 the sums
        // run 40, 60, 80, giving 13, 20, 27.
        s += row[std::min(x + k + 1, w - 1) * 4 + c];
        s -= row[(x >= k ? x - k : 0) * 4 + c];
      }
    }
    return out;
  };
  std::uint32_t* colSum = scratch.columns.data();
  std::fill(colSum, colSum + stride, 0u);
  {
    const std::uint8_t* first = horizontal(0);
    for (std::size_t i = 0; i < stride; ++i)
      colSum[i] = std::uint32_t(first[i]) * std::uint32_t(k + 1);
    const std::size_t inside = std::min(k, h - 1);
    for (std::size_t j = 1; j <= inside; ++j) {
      const std::uint8_t* r = horizontal(j);
      for (std::size_t i = 0; i < stride; ++i) colSum[i] += r[i];
    }
    if (k > inside) {
      const std::uint8_t* last = horizontal(h - 1);
      for (std::size_t i = 0; i < stride; ++i) colSum[i] += std::uint32_t(k - inside) * last[i];
    }
  }
  for (std::size_t y = 0; y < h; ++y) {
    std::uint8_t* out = dst + y * stride;
    for (std::size_t i = 0; i < stride; ++i) out[i] = div(colSum[i]);
    if (y + 1 == h) break;
    const std::uint8_t* addRow = horizontal(std::min(y + k + 1, h - 1));
    const std::uint8_t* subRow = horizontal(y >= k ? y - k : 0);
    for (std::size_t i = 0; i < stride; ++i) colSum[i] = colSum[i] + addRow[i] - subRow[i];
  }
}

void matrixMultiply(const std::uint8_t* src, std::uint8_t* dst, std::size_t count,
                    const std::array<std::int16_t, 16>& m) {
  for (std::size_t i = 0; i < count; ++i, src += 4, dst += 4) {
    int out[4];
    for (int j = 0; j < 4; ++j) {
      // `m` is laid out by input channel: entries 4i to 4i + 3 hold how much channel i adds to B,
      // G, R and A, in units of 1/256. With saturation 0 the pixel B 10, G 100, R 200 sums to 18 *
      // 10 + 183 * 100 + 54 * 200 = 29280, and 29280 / 256 gives 114 in all three colours.
      int s = src[0] * m[std::size_t(j)] + src[1] * m[std::size_t(4 + j)] +
              src[2] * m[std::size_t(8 + j)] + src[3] * m[std::size_t(12 + j)];
      out[j] = std::clamp(s / 256, 0, 255);
    }
    // Colour never exceeds alpha, so the result stays valid premultiplied data.
    for (int j = 0; j < 3; ++j) dst[j] = std::uint8_t(std::min(out[j], out[3]));
    dst[3] = std::uint8_t(out[3]);
  }
}

// Where the mask's alpha is below full, the receiver shows through instead of the effect.
cg::BitmapPtr applyMask(const cg::BitmapPtr& base, const cg::BitmapPtr& effect,
                        const cg::BitmapPtr& mask) {
  const std::size_t w = effect->width(), h = effect->height();
  auto mctx = cg::BitmapContext::create(w, h, cg::BitmapDisplayAlpha);
  if (!mctx || !base || base->width() != w || base->height() != h) return nullptr;
  mctx->drawImage(cg::RectMake(0, 0, double(w), double(h)), mask);
  const std::uint8_t* mp = mctx->data();
  const std::size_t mrow = mctx->bytesPerRow();
  std::vector<std::uint8_t> out(w * h * 4);
  for (std::size_t y = 0; y < h; ++y) {
    const std::uint8_t* bp = base->bytes() + y * base->bytesPerRow();
    const std::uint8_t* ep = effect->bytes() + y * effect->bytesPerRow();
    std::uint8_t* op = out.data() + y * w * 4;
    for (std::size_t x = 0; x < w; ++x) {
      // Only the mask's alpha counts, not its colour. Base and effect mix by a / 255 with 127
      // added for rounding: a = 128, effect 200 and base 100 give (25600 + 12700 + 127) / 255 =
      // 150.
      const unsigned a = mp[y * mrow + x * 4 + 3];
      for (std::size_t c = 0; c < 4; ++c)
        op[x * 4 + c] = std::uint8_t((ep[x * 4 + c] * a + bp[x * 4 + c] * (255 - a) + 127) / 255);
    }
  }
  return cg::Bitmap::create(w, h, w * 4, cg::BitmapDisplayAlpha, std::move(out));
}

ui::ImagePtr mergeImage(const ui::Image& image, const cg::BitmapPtr& effect,
                        const std::optional<ui::Color>& tint, BlendMode tintMode,
                        const ui::ImagePtr& mask) {
  const bool hasTint = tint && tint->alpha > kEpsilon;
  if (!hasTint && !mask) return ui::Image::imageWithCGImage(effect, 1, ui::ImageOrientation::Up);
  const double scale = image.scale();
  auto ctx = beginContext(image.size(), scale, false);
  if (!ctx) return nullptr;
  const cg::Rect rect = cg::RectMake(0, 0, image.size().width, image.size().height);
  cg::BitmapPtr base;
  if (mask) {
    ctx->drawImage(rect, image.CGImage());
    // Taken before the effect covers the canvas, since `applyMask` needs the plain receiver.
    base = ctx->makeImage();
  }
  ctx->drawImage(rect, effect);
  if (hasTint) {
    ctx->saveGState();
    // The tint goes over the finished effect and before the mask, so it fades out together with
    // the effect where the mask is transparent.
    ctx->setBlendMode(tintMode);
    ctx->fillRect(rect, tint->red, tint->green, tint->blue, tint->alpha);
    ctx->restoreGState();
  }
  cg::BitmapPtr result = ctx->makeImage();
  if (mask) result = applyMask(base, result, mask->CGImage());
  return ui::Image::imageWithCGImage(result, scale);
}

ui::ImagePtr flip(const ui::Image& image, bool horizontal, bool vertical) {
  const cg::BitmapPtr& bitmap = image.CGImage();
  if (!bitmap) return nullptr;
  cg::BitmapPtr drawn = cg::bitmapConverted(bitmap, cg::BitmapDisplayAlpha);
  if (!drawn) return nullptr;
  const std::size_t w = drawn->width(), h = drawn->height(), row = w * 4;
  std::vector<std::uint8_t> out(row * h);
  for (std::size_t y = 0; y < h; ++y) {
    const std::uint8_t* src = drawn->bytes() + (vertical ? h - 1 - y : y) * drawn->bytesPerRow();
    std::uint8_t* dst = out.data() + y * row;
    if (!horizontal) {
      std::copy(src, src + row, dst);
    } else {
      // Pixels move as whole 4-byte groups, so the channels keep their order: with w = 3, x = 0
      // takes pixel 2.
      for (std::size_t x = 0; x < w; ++x)
        std::copy(src + (w - 1 - x) * 4, src + (w - x) * 4, dst + x * 4);
    }
  }
  return ui::Image::imageWithCGImage(
      cg::Bitmap::create(w, h, row, cg::BitmapDisplayAlpha, std::move(out)), image.scale(),
      image.imageOrientation());
}

}  // namespace

namespace detail {

BoxBlurPlan boxBlurPlan(double radiusPixels) {
  double r = radiusPixels;
  // Below 2 pixels the box would vanish; it keeps the size a radius of 2 gives.
  const double boxRadius = r - 2 < kEpsilon ? 2 : r;
  // A radius of 20 gives (20 * 1.88 + 0.5) / 2 = 19.05, so a box of 19; a radius of 2 gives 2.13,
  // so 2.
  double size = std::floor((boxRadius * 3 * std::sqrt(2 * M_PI) / 4 + 0.5) / 2);
  size = std::min(size, double(kMaxBox));
  BoxBlurPlan plan;
  // Setting the lowest bit makes the size odd, which gives the window a centre pixel: 2 becomes 3.
  // The cap is odd itself, so this cannot pass it.
  plan.boxSize = std::uint32_t(size) | 1;
  // Repeated box passes approach a Gaussian. Small radii get fewer passes since their box no
  // longer shrinks: 0.4 pixels means one pass of box 3, 1 pixel two, and 1.5 or more three.
  plan.passes = r < 0.5 ? 1 : r < 1.5 ? 2 : 3;
  return plan;
}

// Each result is grey + s * (colour - grey), grey being weighted 0.0722, 0.7152 and 0.2126 for B,
// G and R. So 0 gives grey, 1 leaves the colours, above 1 strengthens them and below 0 turns them
// to the opposite side of grey. Alpha passes through. Entries are fixed point with 256 as 1, as
// `matrixMultiply` expects: for s = 1.8 the first is 1.742 * 256, rounded to 446.
std::array<std::int16_t, 16> saturationMatrix(double s) {
  const double m[16] = {
      0.0722 + 0.9278 * s,
      0.0722 - 0.0722 * s,
      0.0722 - 0.0722 * s,
      0,
      0.7152 - 0.7152 * s,
      0.7152 + 0.2848 * s,
      0.7152 - 0.7152 * s,
      0,
      0.2126 - 0.2126 * s,
      0.2126 - 0.2126 * s,
      0.2126 + 0.7873 * s,
      0,
      0,
      0,
      0,
      1,
  };
  std::array<std::int16_t, 16> out{};
  for (std::size_t i = 0; i < 16; ++i)
    out[i] = std::int16_t(std::clamp<long>(std::lround(m[i] * 256), INT16_MIN, INT16_MAX));
  return out;
}

// Swaps bits 1 and 4 and bits 2 and 8, so 3 becomes 12. Applying it twice gives the same four bits
// back, and higher bits are dropped.
RectCorner flippedCorners(RectCorner set) { return ((set << 2) & 0xF) | ((set >> 2) & 0x3); }

}  // namespace detail

// Turns the GIF's uneven delays into the equal time steps of an animated image by repeating
// frames. Each delay becomes a count of 0.02 s units, and the counts are divided by their greatest
// common divisor: delays 0.08 and 0.04 give units 4 and 2, divisor 2, hence two copies and one,
// over 0.12 s. With two or more frames, all are decoded up front, and one that fails makes the
// whole result null.
ui::ImagePtr TQ_imageWithSmallGIFData(const ns::Data& data, double scale) {
  auto source = imageio::ImageSource::createWithData(data);
  if (!source) return nullptr;
  const std::size_t count = source->count();
  if (count == 0) return nullptr;
  if (count < 2) return TQImage::imageWithData(data, scale);
  std::vector<cg::BitmapPtr> frames;
  std::vector<long> units;
  double total = 0;
  long divisor = 0;
  for (std::size_t i = 0; i < count; ++i) {
    auto props = source->propertiesAtIndex(i);
    double delay = 0;
    if (props) {
      if (props->gifUnclampedDelayTime && *props->gifUnclampedDelayTime > kEpsilon)
        delay = *props->gifUnclampedDelayTime;
      else if (props->gifDelayTime)
        delay = *props->gifDelayTime;
    }
    // Catches missing and tiny delays, such as 0, and plays them at 0.1 s, as browsers commonly
    // do.
    if (delay < 0.02) delay = 0.1;
    const long unit = std::max(1L, long(std::nearbyint(delay / 0.02)));
    total += delay;
    // `divisor` starts at 0, and gcd(0, unit) is `unit`, so the first frame needs no special case.
    // Units are at least 1, so the later division is never by zero.
    divisor = std::gcd(divisor, unit);
    cg::BitmapPtr frame = source->createImageAtIndex(i);
    if (!frame || frame->width() == 0 || frame->height() == 0) return nullptr;
    frame = cg::bitmapConverted(
        frame, frame->hasAlpha() ? cg::BitmapDisplayAlpha : cg::BitmapDisplayOpaque);
    if (!frame) return nullptr;
    frames.push_back(std::move(frame));
    units.push_back(unit);
  }
  std::vector<ui::ImagePtr> images;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    auto image = ui::Image::imageWithCGImage(frames[i], scale, ui::ImageOrientation::Up);
    for (long n = 0; n < units[i] / divisor; ++n) images.push_back(image);
  }
  return ui::Image::animatedImageWithImages(std::move(images), total);
}

ui::ImagePtr TQ_imageWithColor(const std::optional<ui::Color>& color) {
  return TQ_imageWithColor(color, {1, 1});
}

ui::ImagePtr TQ_imageWithColor(const std::optional<ui::Color>& color, cg::Size size) {
  if (!color || size.width <= 0 || size.height <= 0) return nullptr;
  const double scale = screenScale();
  auto ctx = beginContext(size, scale, true);
  if (!ctx) return nullptr;
  ctx->fillRect(cg::RectMake(0, 0, size.width, size.height), color->red, color->green, color->blue,
                color->alpha);
  return endContext(*ctx, scale);
}

ui::ImagePtr TQ_imageWithSize(cg::Size size, const DrawBlock& drawBlock) {
  if (!drawBlock) return nullptr;
  const double scale = screenScale();
  auto ctx = beginContext(size, scale, true);
  if (!ctx) return nullptr;
  drawBlock(*ctx);
  return endContext(*ctx, scale);
}

bool TQ_hasAlphaChannel(const ui::Image& image) {
  return image.CGImage() && image.CGImage()->hasAlpha();
}

void TQ_drawInRect(const ui::Image& image, cg::Rect rect, ui::ViewContentMode contentMode,
                   bool clipsToBounds, cg::BitmapContext* context) {
  const cg::Rect drawRect = layoutRect(rect, image.size(), contentMode);
  if (drawRect.size.width == 0 || drawRect.size.height == 0 || !context) return;
  if (clipsToBounds) {
    context->saveGState();
    // Fill and the edge modes can place the image beyond `rect`, so the clip is set first and
    // undone with the saved state.
    context->clipToRect(cg::RectStandardize(rect));
    drawImageTopLeft(*context, image, drawRect);
    context->restoreGState();
  } else {
    drawImageTopLeft(*context, image, drawRect);
  }
}

ui::ImagePtr TQ_imageByResizeToSize(const ui::Image& image, cg::Size size) {
  return TQ_imageByResizeToSize(image, size, ui::ViewContentMode::ScaleToFill);
}

ui::ImagePtr TQ_imageByResizeToSize(const ui::Image& image, cg::Size size,
                                    ui::ViewContentMode contentMode) {
  if (size.width <= 0 || size.height <= 0) return nullptr;
  auto ctx = beginContext(size, image.scale(), true);
  if (!ctx) return nullptr;
  TQ_drawInRect(image, cg::RectMake(0, 0, size.width, size.height), contentMode, false, ctx.get());
  return endContext(*ctx, image.scale());
}

ui::ImagePtr TQ_imageByCropToRect(const ui::Image& image, cg::Rect rect) {
  const cg::BitmapPtr& bitmap = image.CGImage();
  if (!bitmap || rect.size.width <= 0 || rect.size.height <= 0) return nullptr;
  const double s = image.scale();
  // Points become pixels and then grow outwards to whole ones: at scale 1, x 10.2 with width 5
  // covers 10.2 to 15.2 and becomes 10 to 16. The intersection then drops what lies outside the
  // bitmap.
  cg::Rect px = cg::RectIntegral(cg::RectMake(rect.origin.x * s, rect.origin.y * s,
                                              rect.size.width * s, rect.size.height * s));
  px = cg::RectIntersection(px,
                            cg::RectMake(0, 0, double(bitmap->width()), double(bitmap->height())));
  if (cg::RectIsNull(px) || cg::RectIsEmpty(px)) return nullptr;
  const std::size_t x = std::size_t(px.origin.x), y = std::size_t(px.origin.y);
  const std::size_t w = std::size_t(px.size.width), h = std::size_t(px.size.height);
  // The crop shares the receiver's pixel bytes.
  const std::size_t offset = y * bitmap->bytesPerRow() + x * 4;
  // Shares ownership with the receiver's bytes while pointing at the first cropped pixel, so the
  // memory outlives the receiver. The row stride stays that of the whole bitmap: with 400-byte
  // rows, a crop at (2, 3) starts at 3 * 400 + 2 * 4 = 1208.
  cg::Bitmap::Bytes bytes(bitmap->sharedBytes(), bitmap->bytes() + offset);
  auto cropped = cg::Bitmap::create(w, h, bitmap->bytesPerRow(), bitmap->bitmapInfo(),
                                    std::move(bytes), bitmap->byteCount() - offset);
  return ui::Image::imageWithCGImage(cropped, s, image.imageOrientation());
}

ui::ImagePtr TQ_imageByInsetEdge(const ui::Image& image, cg::EdgeInsets insets,
                                 const std::optional<ui::Color>& color) {
  cg::Size size = image.size();
  size.width -= insets.left + insets.right;
  size.height -= insets.top + insets.bottom;
  if (size.width <= 0 || size.height <= 0) return nullptr;
  auto ctx = beginContext(size, image.scale(), true);
  if (!ctx) return nullptr;
  // Positive insets cut and negative ones add margin: a left inset of -10 on a 100-point width
  // gives 110 points with the image starting at x = 10.
  const cg::Rect imageRect =
      cg::RectMake(-insets.left, -insets.top, image.size().width, image.size().height);
  drawImageTopLeft(*ctx, image, imageRect);
  if (color) {
    ctx->beginPath();
    ctx->addRect(cg::RectMake(0, 0, size.width, size.height));
    ctx->addRect(imageRect);
    ctx->fillPath(*color, true);
  }
  return endContext(*ctx, image.scale());
}

ui::ImagePtr TQ_imageByRoundCornerRadius(const ui::Image& image, double radius) {
  return TQ_imageByRoundCornerRadius(image, radius, RectCornerAllCorners, 0, std::nullopt, 0);
}

ui::ImagePtr TQ_imageByRoundCornerRadius(const ui::Image& image, double radius, double borderWidth,
                                         const std::optional<ui::Color>& borderColor) {
  return TQ_imageByRoundCornerRadius(image, radius, RectCornerAllCorners, borderWidth, borderColor,
                                     0);
}

ui::ImagePtr TQ_imageByRoundCornerRadius(const ui::Image& image, double radius, RectCorner corners,
                                         double borderWidth,
                                         const std::optional<ui::Color>& borderColor,
                                         LineJoin borderLineJoin) {
  // The context below has y up, so top and bottom corners trade places.
  if (corners != RectCornerAllCorners) corners = detail::flippedCorners(corners);
  const double scale = image.scale();
  auto ctx = beginContext(image.size(), scale, false);
  if (!ctx) return nullptr;
  const cg::Rect rect = cg::RectMake(0, 0, image.size().width, image.size().height);
  const double minSize = std::min(rect.size.width, rect.size.height);
  // A border width of half the shorter side or more leaves no room for the image, and the result
  // is a transparent canvas.
  if (borderWidth < minSize / 2) {
    cg::BitmapPtr bitmap = uprightBitmap(image);
    ctx->saveGState();
    addRoundedRect(*ctx, cg::RectInset(rect, borderWidth, borderWidth), corners, radius);
    ctx->clipToPath();
    if (bitmap) ctx->drawImage(rect, bitmap);
    // The clip must be undone before the border is stroked, or it would cut the stroke to the
    // inner shape.
    ctx->restoreGState();
    if (borderColor && borderWidth > 0) {
      const double strokeInset = (std::floor(borderWidth * scale) + 0.5) / scale;
      const double strokeRadius = radius > scale / 2 ? radius - scale / 2 : 0;
      addRoundedRect(*ctx, cg::RectInset(rect, strokeInset, strokeInset), corners, strokeRadius);
      ctx->strokePath(*borderColor, borderWidth, borderLineJoin);
    }
  }
  return endContext(*ctx, scale);
}

ui::ImagePtr TQ_imageByRotate(const ui::Image& image, double radians, bool fitSize) {
  const cg::BitmapPtr& bitmap = image.CGImage();
  if (!bitmap) return nullptr;
  const double w = double(bitmap->width()), h = double(bitmap->height());
  // With `fitSize` the canvas is the rotated image's bounding box: 100 x 50 turned by a right
  // angle gives 50 x 100. Without it the canvas keeps its size and whatever turns past the edges
  // is cut.
  const cg::Rect box = cg::RectApplyAffineTransform(
      cg::RectMake(0, 0, w, h),
      fitSize ? cg::AffineTransformMakeRotation(radians) : cg::AffineTransformIdentity);
  // Whole pixels, forgiving the rounding noise of sin and cos at right angles.
  const std::size_t nw = std::size_t(box.size.width + 1e-6),
                    nh = std::size_t(box.size.height + 1e-6);
  auto ctx = cg::BitmapContext::create(nw, nh, cg::BitmapDisplayAlpha);
  if (!ctx) return nullptr;
  ctx->setShouldAntialias(true);
  ctx->setInterpolationQuality(cg::InterpolationQuality::High);
  // Order matters: the origin goes to the canvas centre, the axes turn about it, and the image is
  // drawn centred on it.
  ctx->translateCTM(double(nw) / 2, double(nh) / 2);
  ctx->rotateCTM(radians);
  ctx->drawImage(cg::RectMake(-w / 2, -h / 2, w, h), bitmap);
  return ui::Image::imageWithCGImage(ctx->makeImage(), image.scale(), image.imageOrientation());
}

ui::ImagePtr TQ_imageByRotateLeft90(const ui::Image& image) {
  return TQ_imageByRotate(image, M_PI / 2, true);
}
ui::ImagePtr TQ_imageByRotateRight90(const ui::Image& image) {
  return TQ_imageByRotate(image, -M_PI / 2, true);
}
// Flipping both ways is a half turn done by copying pixels, without the interpolation that
// `TQ_imageByRotate` uses.
ui::ImagePtr TQ_imageByRotate180(const ui::Image& image) { return flip(image, true, true); }
ui::ImagePtr TQ_imageByFlipVertical(const ui::Image& image) { return flip(image, false, true); }
ui::ImagePtr TQ_imageByFlipHorizontal(const ui::Image& image) { return flip(image, true, false); }

ui::ImagePtr TQ_imageByTintColor(const ui::Image& image, const ui::Color& color) {
  auto ctx = beginContext(image.size(), image.scale(), true);
  if (!ctx) return nullptr;
  const cg::Rect rect = cg::RectMake(0, 0, image.size().width, image.size().height);
  ctx->fillRect(rect, color.red, color.green, color.blue, color.alpha);
  // Keeps what is already on the canvas only as far as the image drawn next is opaque, so the
  // colour must be filled first and the image supplies only its alpha.
  ctx->setBlendMode(BlendModeDestinationIn);
  drawImageTopLeft(*ctx, image, rect);
  return endContext(*ctx, image.scale());
}

ui::ImagePtr TQ_imageByGrayscale(const ui::Image& image) {
  // Radius 0 skips the blur; saturation 0 does the work.
  return TQ_imageByBlurRadius(image, 0, std::nullopt, BlendModeNormal, 0, nullptr);
}

ui::ImagePtr TQ_imageByBlurSoft(const ui::Image& image) {
  // The radius is in points: at scale 2 it becomes 120 pixels, which makes a box of 113 and three
  // passes.
  return TQ_imageByBlurRadius(image, 60, ui::Color::colorWithWhite(0.84, 0.36), BlendModeNormal,
                              1.8, nullptr);
}

ui::ImagePtr TQ_imageByBlurLight(const ui::Image& image) {
  return TQ_imageByBlurRadius(image, 60, ui::Color::colorWithWhite(1.0, 0.3), BlendModeNormal, 1.8,
                              nullptr);
}

ui::ImagePtr TQ_imageByBlurExtraLight(const ui::Image& image) {
  return TQ_imageByBlurRadius(image, 40, ui::Color::colorWithWhite(0.97, 0.82), BlendModeNormal,
                              1.8, nullptr);
}

ui::ImagePtr TQ_imageByBlurDark(const ui::Image& image) {
  return TQ_imageByBlurRadius(image, 40, ui::Color::colorWithWhite(0.11, 0.73), BlendModeNormal,
                              1.8, nullptr);
}

ui::ImagePtr TQ_imageByBlurWithTint(const ui::Image& image, const ui::Color& tintColor) {
  // A pattern colour has no components to keep: it is used as given.
  ui::Color tint = tintColor.patternImage() ? tintColor : tintColor.colorWithAlphaComponent(0.6);
  return TQ_imageByBlurRadius(image, 20, tint, BlendModeNormal, -1, nullptr);
}

ui::ImagePtr TQ_imageByBlurRadius(const ui::Image& image, double blurRadius,
                                  const std::optional<ui::Color>& tintColor, BlendMode tintMode,
                                  double saturation, const ui::ImagePtr& maskImage) {
  const cg::Size size = image.size();
  if (size.width < 1 || size.height < 1) {
    logError("invalid size: (%.2f x %.2f). Both dimensions must be >= 1: ", image, size.width,
             size.height);
    return nullptr;
  }
  const cg::BitmapPtr& bitmap = image.CGImage();
  if (!bitmap) {
    logError("inputImage must be backed by a CGImage: ", image);
    return nullptr;
  }
  if (maskImage && !maskImage->CGImage()) {
    logError("effectMaskImage must be backed by a CGImage: ", *maskImage);
    return nullptr;
  }
  const bool hasBlur = blurRadius > kEpsilon;
  const bool hasSaturation = std::fabs(saturation - 1) > kEpsilon;
  cg::BitmapPtr effect = bitmap;
  if (hasBlur || hasSaturation) {
    const std::size_t w = bitmap->width(), h = bitmap->height();
    if (!cg::checkedRowBytes(w, h)) {
      logError("vImageBuffer_InitWithCGImage returned error code %zi for inputImage: ", image, 0, 0,
               kAllocationError);
      return nullptr;
    }
    const std::size_t row = w * 4;
    // Uninitialised buffers: every byte is written before it is read, and clearing tens of
    // megabytes would cost more than a blur pass.
    auto buffer = [](std::size_t n) {
      return std::shared_ptr<std::uint8_t>(new std::uint8_t[n],
                                           std::default_delete<std::uint8_t[]>());
    };
    std::shared_ptr<std::uint8_t> current = buffer(row * h), other = buffer(row * h);
    // Blurring premultiplied values keeps the colour of transparent pixels from bleeding into
    // visible ones, and it is the layout both kernels expect.
    if (!cg::convertPixels(bitmap->bytes(), bitmap->bytesPerRow(), bitmap->bitmapInfo(),
                           current.get(), row, cg::BitmapDisplayAlpha, w, h)) {
      logError("vImageBuffer_InitWithCGImage returned error code %zi for inputImage: ", image, 0, 0,
               kFormatError);
      return nullptr;
    }
    if (hasBlur) {
      const auto plan = detail::boxBlurPlan(blurRadius * image.scale());
      BoxScratch scratch;  // sized by the first pass, reused by the others
      for (int pass = 0; pass < plan.passes; ++pass) {
        boxConvolve(current.get(), other.get(), scratch, w, h, plan.boxSize);
        // After the swap `current` holds the latest pixels, whether the number of passes is odd or
        // even, and `other` is only scratch.
        std::swap(current, other);
      }
    }
    if (hasSaturation) {
      matrixMultiply(current.get(), other.get(), w * h, detail::saturationMatrix(saturation));
      std::swap(current, other);
    }
    // Given back early so its memory is not held during the merge, which may need a canvas of its
    // own.
    other.reset();
    // The bitmap takes over the final buffer without copying it.
    effect = cg::Bitmap::create(w, h, row, cg::BitmapDisplayAlpha, std::move(current), row * h);
    if (!effect) return nullptr;
  }
  return mergeImage(image, effect, tintColor, tintMode, maskImage);
}

}  // namespace TQImageEffect
