// Per-format readers behind ImageSource. Internal to the graphics library.
#pragma once

#include <memory>
#include <optional>

#include "platform/foundation/Data.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageSource.h"

namespace imageio::detail {

class Reader {
 public:
  virtual ~Reader() = default;
  // All bytes so far; the reader drops whatever it derived from fewer bytes.
  virtual void update(const ns::Data& data, bool final) = 0;
  virtual std::size_t count() = 0;
  virtual cg::BitmapPtr image(std::size_t index) = 0;
  // The image with colours as stored, not premultiplied by alpha (the same as image() for formats
  // whose pixels are opaque or fully transparent).
  virtual cg::BitmapPtr straightImage(std::size_t index) { return image(index); }
  virtual std::optional<FrameProperties> properties(std::size_t index) = 0;
  virtual std::optional<std::int64_t> loopCount() { return std::nullopt; }
  virtual bool invalid() { return false; }
};

std::unique_ptr<Reader> makePngReader();
std::unique_ptr<Reader> makeJpegReader();
std::unique_ptr<Reader> makeGifReader();
std::unique_ptr<Reader> makeBmpReader();
std::unique_ptr<Reader> makeIcoReader();
std::unique_ptr<Reader> makeTiffReader();
std::unique_ptr<Reader> makeJpeg2000Reader();
std::unique_ptr<Reader> makeIcnsReader();

// A JPEG 2000 code stream or JP2 file decoded with straight alpha (alpha first, 32-bit
// little-endian) or opaque. With `properties` only the header is read: the size and channels are
// filled in and nullptr is returned. nullptr for damaged data or an image above the bounds.
cg::BitmapPtr decodeJpeg2000(const std::uint8_t* bytes, std::size_t size,
                             FrameProperties* properties);

struct PngHeader {
  std::uint32_t width = 0, height = 0;
  int bitDepth = 0, colorType = 0, interlace = 0;
  bool hasAlpha = false;
};
// IHDR (and whether a tRNS chunk comes before the image data); nullopt when not a PNG header.
std::optional<PngHeader> readPngHeader(const std::uint8_t* bytes, std::size_t size);
// Decodes as many rows as the bytes hold. `complete` says whether every row arrived. Rows that did
// not are transparent. nullptr when no row could be decoded. With `straight`, an image with alpha
// keeps its colours unpremultiplied (alpha first, 32-bit little-endian) instead of the display
// layout.
cg::BitmapPtr decodePng(const std::uint8_t* bytes, std::size_t size, bool* complete = nullptr,
                        bool straight = false);

// A device-independent bitmap (the part of a BMP after its file header). In an icon the height is
// doubled and an AND mask follows the colours.
cg::BitmapPtr decodeDib(const std::uint8_t* bytes, std::size_t size, bool icon, std::size_t pixelOffset = 0);

inline std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
inline std::uint16_t be16(const std::uint8_t* p) { return std::uint16_t((p[0] << 8) | p[1]); }
inline std::uint32_t le32(const std::uint8_t* p) {
  return (std::uint32_t(p[3]) << 24) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
}
inline std::uint16_t le16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }

}  // namespace imageio::detail
