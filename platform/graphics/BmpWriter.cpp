// BMP and ICO written by hand. A BMP with alpha is 32-bit with bit-field masks in a version 4
// header (straight alpha), one without is 24-bit; rows bottom-up. An icon directory holds one
// 32-bit bitmap per image (height doubled, AND mask after the colours) for sides up to 256.
#include <cstring>

#include "platform/graphics/ImageDestination.h"

namespace imageio {

namespace {

void put16(ns::Data& out, std::uint16_t v) {
  out.push_back(std::uint8_t(v));
  out.push_back(std::uint8_t(v >> 8));
}
void put32(ns::Data& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

// Straight B, G, R, A in memory.
cg::BitmapPtr straightBGRA(const cg::BitmapPtr& image) {
  return cg::bitmapConverted(image, cg::ImageAlphaFirst | cg::ImageByteOrder32Little);
}

// Header (without file header) and pixels of a device-independent bitmap.
ns::Data dib(const cg::BitmapPtr& bgra, bool alpha, bool icon) {
  const auto w = std::uint32_t(bgra->width()), h = std::uint32_t(bgra->height());
  const unsigned bpp = alpha || icon ? 32 : 24;
  const std::uint32_t stride = (w * bpp + 31) / 32 * 4;
  const std::uint32_t maskStride = (w + 31) / 32 * 4;
  const bool v4 = alpha && !icon;
  ns::Data out;
  put32(out, v4 ? 108 : 40);
  put32(out, w);
  put32(out, icon ? h * 2 : h);
  put16(out, 1);
  put16(out, std::uint16_t(bpp));
  put32(out, v4 ? 3 : 0);  // bit fields or plain
  put32(out, stride * h + (icon ? maskStride * h : 0));
  put32(out, 2835);  // 72 dpi
  put32(out, 2835);
  put32(out, 0);
  put32(out, 0);
  if (v4) {
    put32(out, 0x00FF0000);
    put32(out, 0x0000FF00);
    put32(out, 0x000000FF);
    put32(out, 0xFF000000);
    out.insert(out.end(), {'B', 'G', 'R', 's'});  // sRGB, stored little-endian
    out.resize(out.size() + 36 + 12);             // end points and gamma, unused for sRGB
  }
  for (std::uint32_t row = 0; row < h; ++row) {
    const std::uint8_t* from = bgra->bytes() + std::size_t(h - 1 - row) * bgra->bytesPerRow();
    const std::size_t start = out.size();
    for (std::uint32_t x = 0; x < w; ++x) {
      out.insert(out.end(), from + x * 4, from + x * 4 + 3);
      if (bpp == 32) out.push_back(alpha ? from[x * 4 + 3] : 255);
    }
    out.resize(start + stride);
  }
  if (icon)
    for (std::uint32_t row = 0; row < h; ++row) {
      const std::uint8_t* from = bgra->bytes() + std::size_t(h - 1 - row) * bgra->bytesPerRow();
      const std::size_t start = out.size();
      out.resize(start + maskStride);
      for (std::uint32_t x = 0; x < w; ++x)
        if (alpha && from[x * 4 + 3] == 0) out[start + x / 8] |= std::uint8_t(0x80 >> (x % 8));
    }
  return out;
}

}  // namespace

std::optional<ns::Data> encodeBMP(const cg::BitmapPtr& image) {
  if (!image) return std::nullopt;
  cg::BitmapPtr bgra = straightBGRA(image);
  if (!bgra || std::uint64_t(bgra->width()) * bgra->height() * 4 > 0x7FFFFF00u) return std::nullopt;
  ns::Data body = dib(bgra, image->hasAlpha(), false);
  const std::uint32_t header = image->hasAlpha() ? 108 : 40;
  ns::Data out = {'B', 'M'};
  put32(out, std::uint32_t(14 + body.size()));
  put32(out, 0);
  put32(out, 14 + header);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

std::optional<ns::Data> encodeICO(const std::vector<cg::BitmapPtr>& images) {
  if (images.empty() || images.size() > 0xFFFF) return std::nullopt;
  std::vector<ns::Data> bodies;
  for (const cg::BitmapPtr& image : images) {
    // The directory has one byte per side (0 meaning 256).
    if (!image || image->width() > 256 || image->height() > 256) return std::nullopt;
    cg::BitmapPtr bgra = straightBGRA(image);
    if (!bgra) return std::nullopt;
    bodies.push_back(dib(bgra, image->hasAlpha(), true));
  }
  ns::Data out;
  put16(out, 0);
  put16(out, 1);  // icon
  put16(out, std::uint16_t(images.size()));
  std::uint32_t offset = std::uint32_t(6 + 16 * images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    out.push_back(std::uint8_t(images[i]->width() & 0xFF));
    out.push_back(std::uint8_t(images[i]->height() & 0xFF));
    out.push_back(0);  // no palette
    out.push_back(0);
    put16(out, 1);   // planes
    put16(out, 32);  // bits per pixel
    put32(out, std::uint32_t(bodies[i].size()));
    put32(out, offset);
    offset += std::uint32_t(bodies[i].size());
  }
  for (const ns::Data& body : bodies) out.insert(out.end(), body.begin(), body.end());
  return out;
}

}  // namespace imageio
