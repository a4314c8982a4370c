/*
 * Checks and holds 32-bit RGB bitmaps and converts their pixels between channel orders and alpha
 * forms. Bitmap::create verifies the geometry once, so later code can index rows without repeating
 * the checks. layoutOf turns a bitmap info into byte positions for convertPixels, on which both
 * pixelAt and bitmapConverted are built. The two size limits are process-wide atomics read by
 * checkedRowBytes and fitsDecodedImageBytes; Bitmap::create itself checks geometry only.
 */
#include "platform/graphics/Bitmap.h"

#include <atomic>
#include <cstring>
#include <limits>

namespace cg {

namespace {

// 67,108,864 pixels by default, which is 256 MiB at four bytes each.
std::atomic<std::uint64_t> gMaxPixels{std::uint64_t(8192) * 8192};
std::atomic<std::uint64_t> gMaxDecodedBytes{std::uint64_t(512) << 20};

// Memory index of each channel for a 32-bit layout; alpha index is -1 for the skip layouts.
struct Layout {
  // Byte offsets from 0 to 3 within a pixel. For skip layouts, a is the offset of the padding
  // byte, which convertPixels fills with 255.
  int r, g, b, a;
  bool premultiplied;
  bool skip;  // has an alpha byte that means nothing
};

// Expects an info that passed isSupportedLayout, since any alpha value not listed as "last" is
// taken as alpha first. Default byte order is treated like 32-bit big.
Layout layoutOf(BitmapInfo info) {
  std::uint32_t alpha = alphaInfoOf(info);
  bool last = alpha == ImageAlphaPremultipliedLast || alpha == ImageAlphaLast || alpha == ImageAlphaNoneSkipLast;
  Layout l = last ? Layout{0, 1, 2, 3, false, false} : Layout{1, 2, 3, 0, false, false};
  // Little-endian order reverses the four bytes, so offset i becomes 3 - i. Alpha first {1, 2, 3,
  // 0} turns into {2, 1, 0, 3}, which is B, G, R, A in memory.
  if (byteOrderOf(info) == ImageByteOrder32Little) {
    l.r = 3 - l.r;
    l.g = 3 - l.g;
    l.b = 3 - l.b;
    l.a = 3 - l.a;
  }
  l.premultiplied = alpha == ImageAlphaPremultipliedLast || alpha == ImageAlphaPremultipliedFirst;
  l.skip = alpha == ImageAlphaNoneSkipLast || alpha == ImageAlphaNoneSkipFirst;
  return l;
}

// Computes c * a / 255 rounded to nearest, without a division, for inputs up to 255. With c = 200
// and a = 128, t is 25728 and the result is 100.
inline std::uint8_t mulDiv255(unsigned c, unsigned a) {
  unsigned t = c * a + 128;
  return std::uint8_t((t + (t >> 8)) >> 8);
}

// Adding a / 2 rounds to nearest: c = 64 with a = 128 gives 128. The clamp matters when c exceeds
// a, which proper premultiplied data does not contain: 200 over 100 would give 510. At zero alpha
// the colour cannot be recovered, so it becomes 0.
inline std::uint8_t unpremul(unsigned c, unsigned a) {
  if (a == 0) return 0;
  unsigned v = (c * 255 + a / 2) / a;
  return std::uint8_t(v > 255 ? 255 : v);
}

}  // namespace

bool alphaInfoHasAlpha(std::uint32_t alphaInfo) {
  return alphaInfo == ImageAlphaPremultipliedLast || alphaInfo == ImageAlphaPremultipliedFirst ||
         alphaInfo == ImageAlphaLast || alphaInfo == ImageAlphaFirst;
}

bool isSupportedLayout(BitmapInfo info) {
  std::uint32_t alpha = alphaInfoOf(info);
  std::uint32_t order = byteOrderOf(info);
  // Rules out 0 (no alpha byte) and 7 (alpha only), neither of which describes four-byte RGB
  // pixels.
  if (alpha < 1 || alpha > 6) return false;
  if (order != ImageByteOrderDefault && order != ImageByteOrder32Little && order != ImageByteOrder32Big) return false;
  // A bit outside the two masks, such as 0x100, makes the layout unsupported.
  return (info & ~(BitmapAlphaInfoMask | BitmapByteOrderMask)) == 0;
}

const std::shared_ptr<const ColorSpace>& ColorSpace::deviceRGB() {
  // Deliberately leaked: the colour space outlives every static bitmap.
  static const auto* space = new std::shared_ptr<const ColorSpace>(new ColorSpace());
  return *space;
}

std::uint64_t maxImagePixels() { return gMaxPixels.load(); }
// Affects later checks only. With a limit of 0, checkedRowBytes refuses every size.
void setMaxImagePixels(std::uint64_t pixels) { gMaxPixels.store(pixels); }
std::uint64_t maxDecodedImageBytes() { return gMaxDecodedBytes.load(); }
void setMaxDecodedImageBytes(std::uint64_t bytes) { gMaxDecodedBytes.store(bytes); }

// With the default limit, 8192 x 8192 passes for a count of 2 and fails for 3. The zero test also
// protects the divisions below.
bool fitsDecodedImageBytes(std::uint64_t width, std::uint64_t height, std::uint64_t count) {
  if (width == 0 || height == 0 || count == 0) return true;
  const std::uint64_t max = maxDecodedImageBytes();
  // Divisions instead of products, so no size wraps around.
  if (width > max / 4 / height) return false;
  // The check above keeps this product within max, so it cannot wrap.
  return count <= max / (width * height * 4);
}

std::optional<std::size_t> checkedRowBytes(std::uint64_t width, std::uint64_t height, std::size_t align) {
  if (width == 0 || height == 0 || align == 0) return std::nullopt;
  if (width > maxImagePixels() / height) return std::nullopt;
  std::uint64_t row = width * 4;
  // Rounds up to a multiple of align, which need not be a power of two: width 5 with align 16 goes
  // from 20 to 32.
  row = (row + align - 1) / align * align;
  // width*height is bounded by the cap, so row*height fits comfortably; still guard for size_t.
  if (row > std::numeric_limits<std::size_t>::max() / height) return std::nullopt;
  return std::size_t(row);
}

Bitmap::Ptr Bitmap::create(std::size_t width, std::size_t height, std::size_t bytesPerRow, BitmapInfo info,
                           Bytes bytes, std::size_t byteCount) {
  if (!bytes || width == 0 || height == 0 || !isSupportedLayout(info)) return nullptr;
  if (width > std::numeric_limits<std::size_t>::max() / 4 || bytesPerRow < width * 4) return nullptr;
  // Makes sure the sum on the next line cannot wrap. bytesPerRow is at least 4 by now, so the
  // division is valid.
  if (height - 1 > (std::numeric_limits<std::size_t>::max() - width * 4) / bytesPerRow) return nullptr;
  // The last row needs only its pixels, not its padding: 2 x 3 pixels with 16-byte rows need 16 *
  // 2 + 8 = 40 bytes.
  if (byteCount < bytesPerRow * (height - 1) + width * 4) return nullptr;
  auto b = std::shared_ptr<Bitmap>(new Bitmap());
  b->width_ = width;
  b->height_ = height;
  b->bytesPerRow_ = bytesPerRow;
  b->info_ = info;
  b->bytes_ = std::move(bytes);
  b->byteCount_ = byteCount;
  return b;
}

Bitmap::Ptr Bitmap::create(std::size_t width, std::size_t height, std::size_t bytesPerRow, BitmapInfo info,
                           std::vector<std::uint8_t>&& bytes) {
  auto holder = std::make_shared<std::vector<std::uint8_t>>(std::move(bytes));
  std::size_t count = holder->size();
  // The alias points at the pixels but owns the whole vector, so nothing is copied and the buffer
  // lives as long as its last user.
  Bytes alias(holder, holder->data());
  return create(width, height, bytesPerRow, info, std::move(alias), count);
}

// Out-of-range coordinates give the same value as a fully transparent pixel. Otherwise a one-pixel
// conversion does the work, so opaque layouts report alpha 255.
Bitmap::RGBA Bitmap::pixelAt(std::size_t x, std::size_t y) const {
  if (x >= width_ || y >= height_) return {0, 0, 0, 0};
  std::uint8_t out[4];
  convertPixels(bytes() + y * bytesPerRow_ + x * 4, 4, info_, out, 4, ImageAlphaLast, 1, 1);
  return {out[0], out[1], out[2], out[3]};
}

bool convertPixels(const std::uint8_t* src, std::size_t srcBytesPerRow, BitmapInfo srcInfo, std::uint8_t* dst,
                   std::size_t dstBytesPerRow, BitmapInfo dstInfo, std::size_t width, std::size_t height) {
  if (!src || !dst || !isSupportedLayout(srcInfo) || !isSupportedLayout(dstInfo)) return false;
  if (width == 0 || height == 0) return true;
  if (srcBytesPerRow < width * 4 || dstBytesPerRow < width * 4) return false;
  // Only width * 4 bytes of each row are copied, leaving row padding in dst untouched.
  if (srcInfo == dstInfo) {
    if (src != dst)
      for (std::size_t y = 0; y < height; ++y) std::memmove(dst + y * dstBytesPerRow, src + y * srcBytesPerRow, width * 4);
    return true;
  }
  const Layout s = layoutOf(srcInfo), d = layoutOf(dstInfo);
  const bool srcAlpha = !s.skip, dstAlpha = !d.skip;
  // Straight to opaque shows the colour over black, as drawing would.
  const bool premultiply = !s.premultiplied && srcAlpha && (d.premultiplied || !dstAlpha);
  // Premultiplied to opaque needs neither step, because its colours are already those seen over
  // black. Straight 200 at alpha 128 becomes 100 with alpha 255.
  const bool unpremultiply = s.premultiplied && dstAlpha && !d.premultiplied;
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* sp = src + y * srcBytesPerRow;
    std::uint8_t* dp = dst + y * dstBytesPerRow;
    for (std::size_t x = 0; x < width; ++x, sp += 4, dp += 4) {
      // The whole pixel is read before any byte is written, which is what lets src and dst be the
      // same buffer.
      unsigned r = sp[s.r], g = sp[s.g], b = sp[s.b];
      unsigned a = srcAlpha ? sp[s.a] : 255;
      if (premultiply) {
        r = mulDiv255(r, a);
        g = mulDiv255(g, a);
        b = mulDiv255(b, a);
      } else if (unpremultiply) {
        r = unpremul(r, a);
        g = unpremul(g, a);
        b = unpremul(b, a);
      }
      dp[d.r] = std::uint8_t(r);
      dp[d.g] = std::uint8_t(g);
      dp[d.b] = std::uint8_t(b);
      dp[d.a] = dstAlpha ? std::uint8_t(a) : 255;
    }
  }
  return true;
}

BitmapPtr bitmapConverted(const BitmapPtr& bitmap, BitmapInfo info) {
  if (!bitmap || !isSupportedLayout(info)) return nullptr;
  if (bitmap->bitmapInfo() == info) return bitmap;
  // The result has tightly packed rows, whatever padding the source had.
  std::size_t row = bitmap->width() * 4;
  std::vector<std::uint8_t> out(row * bitmap->height());
  if (!convertPixels(bitmap->bytes(), bitmap->bytesPerRow(), bitmap->bitmapInfo(), out.data(), row, info,
                     bitmap->width(), bitmap->height()))
    return nullptr;
  return Bitmap::create(bitmap->width(), bitmap->height(), row, info, std::move(out));
}

}  // namespace cg
