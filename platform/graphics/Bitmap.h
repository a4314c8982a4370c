// Immutable bitmaps: width, height, pixel layout (8 bits per component, 32 bits per pixel, any alpha
// layout and byte order), the device RGB colour space and shared pixel bytes. What the decoders make and
// the drawing contexts and encoders take. Not a drawing surface (see BitmapContext) and no colour
// management: every bitmap is device RGB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace cg {

using BitmapInfo = std::uint32_t;

// Alpha layout (low 5 bits of the bitmap info).
inline constexpr BitmapInfo ImageAlphaNone = 0;
inline constexpr BitmapInfo ImageAlphaPremultipliedLast = 1;
inline constexpr BitmapInfo ImageAlphaPremultipliedFirst = 2;
inline constexpr BitmapInfo ImageAlphaLast = 3;
inline constexpr BitmapInfo ImageAlphaFirst = 4;
inline constexpr BitmapInfo ImageAlphaNoneSkipLast = 5;
inline constexpr BitmapInfo ImageAlphaNoneSkipFirst = 6;
inline constexpr BitmapInfo ImageAlphaOnly = 7;
inline constexpr BitmapInfo BitmapAlphaInfoMask = 0x1F;

// Byte order (bits 12-14).
inline constexpr BitmapInfo ImageByteOrderDefault = 0;
inline constexpr BitmapInfo ImageByteOrder16Little = 0x1000;
inline constexpr BitmapInfo ImageByteOrder32Little = 0x2000;
inline constexpr BitmapInfo ImageByteOrder16Big = 0x3000;
inline constexpr BitmapInfo ImageByteOrder32Big = 0x4000;
inline constexpr BitmapInfo BitmapByteOrderMask = 0x7000;

// The layout displays use: premultiplied B, G, R, A in memory; its opaque twin is B, G, R, X.
inline constexpr BitmapInfo BitmapDisplayAlpha = ImageAlphaPremultipliedFirst | ImageByteOrder32Little;
inline constexpr BitmapInfo BitmapDisplayOpaque = ImageAlphaNoneSkipFirst | ImageByteOrder32Little;

inline std::uint32_t alphaInfoOf(BitmapInfo info) { return info & BitmapAlphaInfoMask; }
inline std::uint32_t byteOrderOf(BitmapInfo info) { return info & BitmapByteOrderMask; }
bool alphaInfoHasAlpha(std::uint32_t alphaInfo);
// A layout the pixel code handles: 32-bit pixels, alpha info 1..6, byte order default, 32 little or big.
bool isSupportedLayout(BitmapInfo info);

// The one colour space there is. Created once per process, never released.
class ColorSpace {
 public:
  static const std::shared_ptr<const ColorSpace>& deviceRGB();
  int numberOfComponents() const { return 3; }

 private:
  ColorSpace() = default;
};
using ColorSpacePtr = std::shared_ptr<const ColorSpace>;

// Upper bound on width x height of any bitmap made from untrusted data; larger images are refused.
std::uint64_t maxImagePixels();
void setMaxImagePixels(std::uint64_t pixels);
// Upper bound on the bytes one image decodes to, every frame of an animation included (512 MiB by
// default: twice the largest single bitmap). A few tiny frames on a huge canvas must not add up to
// gigabytes.
std::uint64_t maxDecodedImageBytes();
void setMaxDecodedImageBytes(std::uint64_t bytes);
// Whether `count` bitmaps of width x height (32-bit pixels) stay within that bound.
bool fitsDecodedImageBytes(std::uint64_t width, std::uint64_t height, std::uint64_t count);
// Row bytes for a 32-bit bitmap of this width (rounded up to `align`), or nullopt when the size is zero,
// above the pixel cap or overflows.
std::optional<std::size_t> checkedRowBytes(std::uint64_t width, std::uint64_t height, std::size_t align = 4);

class Bitmap {
 public:
  using Ptr = std::shared_ptr<const Bitmap>;
  using Bytes = std::shared_ptr<const std::uint8_t>;

  // nullptr when the geometry is inconsistent (zero size, rows too short, bytes too few, unsupported
  // layout).
  static Ptr create(std::size_t width, std::size_t height, std::size_t bytesPerRow, BitmapInfo info, Bytes bytes,
                    std::size_t byteCount);
  // Takes the vector's bytes.
  static Ptr create(std::size_t width, std::size_t height, std::size_t bytesPerRow, BitmapInfo info,
                    std::vector<std::uint8_t>&& bytes);

  std::size_t width() const { return width_; }
  std::size_t height() const { return height_; }
  std::size_t bitsPerComponent() const { return 8; }
  std::size_t bitsPerPixel() const { return 32; }
  std::size_t bytesPerRow() const { return bytesPerRow_; }
  BitmapInfo bitmapInfo() const { return info_; }
  std::uint32_t alphaInfo() const { return alphaInfoOf(info_); }
  std::uint32_t byteOrder() const { return byteOrderOf(info_); }
  bool hasAlpha() const { return alphaInfoHasAlpha(alphaInfo()); }
  const ColorSpacePtr& colorSpace() const { return ColorSpace::deviceRGB(); }
  const std::uint8_t* bytes() const { return bytes_.get(); }
  std::size_t byteCount() const { return byteCount_; }
  const Bytes& sharedBytes() const { return bytes_; }
  // A copy of the pixel bytes (what a data provider hands out).
  std::vector<std::uint8_t> copyData() const { return {bytes_.get(), bytes_.get() + byteCount_}; }

  // Straight (non-premultiplied) R, G, B, A of one pixel, row 0 at the top; for tests and checks.
  struct RGBA {
    std::uint8_t r, g, b, a;
    friend bool operator==(const RGBA&, const RGBA&) = default;
  };
  RGBA pixelAt(std::size_t x, std::size_t y) const;

 private:
  Bitmap() = default;
  std::size_t width_ = 0, height_ = 0, bytesPerRow_ = 0, byteCount_ = 0;
  BitmapInfo info_ = 0;
  Bytes bytes_;
};
using BitmapPtr = Bitmap::Ptr;

// Converts between any two supported layouts (premultiplying, unpremultiplying, reordering). Rows may
// differ in size; src and dst must not overlap unless they are the same buffer with equal rows.
bool convertPixels(const std::uint8_t* src, std::size_t srcBytesPerRow, BitmapInfo srcInfo, std::uint8_t* dst,
                   std::size_t dstBytesPerRow, BitmapInfo dstInfo, std::size_t width, std::size_t height);

// The bitmap in another layout (the same bitmap when it already has it); nullptr on failure.
BitmapPtr bitmapConverted(const BitmapPtr& bitmap, BitmapInfo info);

}  // namespace cg
