// Icon families ("icns"), read and written by hand: a header (magic, total length) and elements
// (four-character type, length with header, data). Elements holding a PNG or JPEG 2000 file and the
// packed 24-bit RGB elements (run-length coded planes) with their 8-bit masks are read, one image
// each, in file order; other elements (tables of contents, versions, 1-bit icons) are skipped.
// Written as PNG elements, which the icon sizes 16 to 1024 all allow.
#include <cstring>
#include <map>
#include <string>

#include "platform/foundation/ProcessWide.h"
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImageReaders.h"

namespace imageio {

namespace {

struct Element {
  std::string type;
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
};

// The packed RGB types, their side and their mask's type.
struct PackedType {
  const char* type;
  std::size_t side;
  const char* mask;
};
constexpr PackedType kPacked[] = {
    {"is32", 16, "s8mk"}, {"il32", 32, "l8mk"}, {"ih32", 48, "h8mk"}, {"it32", 128, "t8mk"}};

bool isPng(const Element& e) {
  return e.size >= 8 && std::memcmp(e.data, "\x89PNG\r\n\x1a\n", 8) == 0;
}
bool isJpeg2000(const Element& e) {
  return e.size >= 12 &&
         ((e.data[0] == 0xFF && e.data[1] == 0x4F) || std::memcmp(e.data + 4, "jP  \r", 5) == 0);
}

// Three planes (R, G, B), each `side` x `side` bytes, run-length coded one after another: a byte
// below 0x80 copies that many plus one bytes, any other repeats the next byte (it - 0x80 + 3)
// times.
bool unpackPlanes(const std::uint8_t* p, std::size_t size, std::size_t side,
                  std::vector<std::uint8_t>& planes) {
  const std::size_t planeSize = side * side;
  planes.assign(planeSize * 3, 0);
  // Uncoded planes are allowed as well.
  if (size == planeSize * 3) {
    std::memcpy(planes.data(), p, size);
    return true;
  }
  std::size_t in = 0, out = 0;
  while (out < planes.size()) {
    if (in >= size) return false;
    std::uint8_t code = p[in++];
    if (code < 0x80) {
      std::size_t run = std::size_t(code) + 1;
      if (in + run > size || out + run > planes.size()) return false;
      std::memcpy(planes.data() + out, p + in, run);
      in += run;
      out += run;
    } else {
      std::size_t run = std::size_t(code) - 0x80 + 3;
      if (in >= size || out + run > planes.size()) return false;
      std::memset(planes.data() + out, p[in++], run);
      out += run;
    }
  }
  return true;
}

}  // namespace

namespace detail {
namespace {

class IcnsReader : public Reader {
 public:
  void update(const ns::Data& data, bool final) override {
    final_ = final;
    entries_.clear();
    if (data.size() < 8 || std::memcmp(data.data(), "icns", 4) != 0) return;
    const std::size_t total = std::min<std::size_t>(be32(data.data() + 4), data.size());
    std::vector<Element> elements;
    std::size_t at = 8;
    while (at + 8 <= total) {
      std::uint32_t length = be32(data.data() + at + 4);
      if (length < 8 || length > total - at) break;  // a partial element waits for more bytes
      elements.push_back({std::string(reinterpret_cast<const char*>(data.data() + at), 4),
                          data.data() + at + 8, length - 8});
      at += length;
    }
    std::map<std::string, const Element*> byType;
    for (const Element& e : elements) byType.emplace(e.type, &e);
    // Every icon is decoded here, so all of them together stay within the decoded-bytes bound.
    std::uint64_t pixels = 0;
    auto fits = [&pixels](std::uint64_t w, std::uint64_t h) {
      if (!cg::checkedRowBytes(w, h) || !cg::fitsDecodedImageBytes(1, pixels + w * h, 1))
        return false;
      pixels += w * h;
      return true;
    };
    for (const Element& e : elements) {
      Entry entry;
      if (isPng(e)) {
        auto header = readPngHeader(e.data, e.size);
        if (!header || !fits(header->width, header->height)) continue;
        entry.bitmap = decodePng(e.data, e.size);
      } else if (isJpeg2000(e)) {
        FrameProperties size;
        decodeJpeg2000(e.data, e.size, &size);
        if (!fits(size.pixelWidth, size.pixelHeight)) continue;
        cg::BitmapPtr straight = decodeJpeg2000(e.data, e.size, nullptr);
        entry.bitmap = straight && straight->hasAlpha()
                           ? cg::bitmapConverted(straight, cg::BitmapDisplayAlpha)
                           : straight;
      } else {
        for (const PackedType& packed : kPacked)
          if (e.type == packed.type && fits(packed.side, packed.side)) {
            auto mask = byType.find(packed.mask);
            entry.bitmap = decodePacked(e, packed, mask == byType.end() ? nullptr : mask->second);
          }
      }
      // Not an image element, or a damaged one: left out, the others still read.
      if (!entry.bitmap) continue;
      entry.properties.pixelWidth = entry.bitmap->width();
      entry.properties.pixelHeight = entry.bitmap->height();
      entry.properties.hasAlpha = entry.bitmap->hasAlpha();
      entry.properties.colorModel = kColorModelRGB;
      entries_.push_back(std::move(entry));
    }
  }
  std::size_t count() override { return entries_.size(); }
  cg::BitmapPtr image(std::size_t index) override {
    return index < entries_.size() ? entries_[index].bitmap : nullptr;
  }
  cg::BitmapPtr straightImage(std::size_t index) override {
    cg::BitmapPtr shown = image(index);
    if (!shown || !shown->hasAlpha()) return shown;
    return cg::bitmapConverted(shown, cg::ImageAlphaFirst | cg::ImageByteOrder32Little);
  }
  std::optional<FrameProperties> properties(std::size_t index) override {
    if (index >= entries_.size()) return std::nullopt;
    return entries_[index].properties;
  }
  bool invalid() override { return final_ && entries_.empty(); }

 private:
  struct Entry {
    cg::BitmapPtr bitmap;
    FrameProperties properties;
  };

  static cg::BitmapPtr decodePacked(const Element& e, const PackedType& packed,
                                    const Element* mask) {
    const std::uint8_t* p = e.data;
    std::size_t size = e.size;
    if (std::strcmp(packed.type, "it32") == 0) {  // four zero bytes before the planes
      if (size < 4) return nullptr;
      p += 4;
      size -= 4;
    }
    std::vector<std::uint8_t> planes;
    if (!unpackPlanes(p, size, packed.side, planes)) return nullptr;
    const std::size_t n = packed.side * packed.side;
    const bool alpha = mask && mask->size >= n;
    std::vector<std::uint8_t> out(n * 4);
    for (std::size_t i = 0; i < n; ++i) {
      out[i * 4] = planes[2 * n + i];
      out[i * 4 + 1] = planes[n + i];
      out[i * 4 + 2] = planes[i];
      out[i * 4 + 3] = alpha ? mask->data[i] : 255;
    }
    auto straight = cg::Bitmap::create(
        packed.side, packed.side, packed.side * 4,
        alpha ? cg::ImageAlphaFirst | cg::ImageByteOrder32Little : cg::BitmapDisplayOpaque,
        std::move(out));
    return alpha ? cg::bitmapConverted(straight, cg::BitmapDisplayAlpha) : straight;
  }

  bool final_ = false;
  std::vector<Entry> entries_;
};

}  // namespace

std::unique_ptr<Reader> makeIcnsReader() { return std::make_unique<IcnsReader>(); }

}  // namespace detail

std::optional<ns::Data> encodeICNS(const std::vector<cg::BitmapPtr>& images) {
  // The element type of each square size an icon family holds as PNG.
  using Types = std::map<std::size_t, const char*>;
  static const auto& kTypes = ns::processWide<Types>(Types{{16, "icp4"},
                                                           {32, "icp5"},
                                                           {64, "icp6"},
                                                           {128, "ic07"},
                                                           {256, "ic08"},
                                                           {512, "ic09"},
                                                           {1024, "ic10"}});
  if (images.empty()) return std::nullopt;
  ns::Data out = {'i', 'c', 'n', 's', 0, 0, 0, 0};
  auto put32 = [&out](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + std::size_t(i)] = std::uint8_t(v >> (24 - 8 * i));
  };
  for (const cg::BitmapPtr& image : images) {
    if (!image || image->width() != image->height()) return std::nullopt;
    auto type = kTypes.find(image->width());
    if (type == kTypes.end()) return std::nullopt;
    auto png = encodePNG(image);
    if (!png) return std::nullopt;
    const std::size_t at = out.size();
    out.insert(out.end(), type->second, type->second + 4);
    out.resize(out.size() + 4);
    put32(at + 4, std::uint32_t(png->size() + 8));
    out.insert(out.end(), png->begin(), png->end());
  }
  put32(4, std::uint32_t(out.size()));
  return out;
}

}  // namespace imageio
