// BMP and ICO, read by hand: uncompressed device-independent bitmaps of 1, 4, 8, 16, 24 and 32 bits
// (palettes and bit-field masks), and icon directories whose entries are such bitmaps with an AND mask
// or embedded PNG files. Run-length compressed bitmaps and the OS/2 variants are refused.
#include <cstring>

#include "platform/graphics/ImageReaders.h"

namespace imageio::detail {

namespace {

// One colour channel of a packed pixel: the bits it occupies, the position of its lowest bit, and
// how many set bits run upwards from there. A zero mask means the channel is absent.
struct Mask {
  std::uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
};

// Finds the lowest set bit, then counts the run above it. 0x03E0 gives shift 5 and bits 5.
Mask maskOf(std::uint32_t m) {
  Mask r;
  r.mask = m;
  // Without this return the search for a set bit below would never end.
  if (!m) return r;
  while (!((m >> r.shift) & 1)) ++r.shift;
  while (r.shift + r.bits < 32 && ((m >> (r.shift + r.bits)) & 1)) ++r.bits;
  return r;
}

// Scales a channel of any width to 0...255 with rounding. For 5 bits, 16 becomes (16 * 255 + 15) /
// 31 = 132 and 31 becomes 255. An absent channel gives 0.
std::uint8_t extract(std::uint32_t v, const Mask& m) {
  if (!m.mask || m.bits == 0) return 0;
  std::uint32_t x = (v & m.mask) >> m.shift;
  std::uint32_t max = m.bits >= 32 ? 0xFFFFFFFFu : ((1u << m.bits) - 1);
  return std::uint8_t((std::uint64_t(x) * 255 + max / 2) / max);
}

}  // namespace

// Here b points at the info header, past any BMP file header, and pixelOffset counts from b, with
// 0 meaning that the pixels follow the palette. The pixels are first collected as straight B, G,
// R, A with the top row first, then alpha is settled and premultiplied if needed. Input that is
// refused gives null.
cg::BitmapPtr decodeDib(const std::uint8_t* b, std::size_t size, bool icon, std::size_t pixelOffset) {
  if (size < 40) return nullptr;
  std::uint32_t headerSize = le32(b);
  if (headerSize < 40 || headerSize > size) return nullptr;
  std::int32_t w = std::int32_t(le32(b + 4));
  std::int32_t hRaw = std::int32_t(le32(b + 8));
  unsigned bpp = le16(b + 14);
  std::uint32_t compression = le32(b + 16);
  std::uint32_t colorsUsed = le32(b + 32);
  if (w <= 0 || hRaw == 0 || hRaw == INT32_MIN) return nullptr;
  bool topDown = hRaw < 0;
  std::int64_t h = topDown ? -std::int64_t(hRaw) : hRaw;
  // An icon's stored height counts the colour rows and the mask rows together, so a 32-pixel icon
  // stores 64.
  if (icon) h /= 2;
  if (h <= 0) return nullptr;
  auto rowOut = cg::checkedRowBytes(std::uint64_t(w), std::uint64_t(h));
  if (!rowOut) return nullptr;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return nullptr;
  bool bitfields = compression == 3 || compression == 6;
  if (compression != 0 && !(bitfields && (bpp == 16 || bpp == 32))) return nullptr;

  std::uint64_t off = headerSize;
  Mask mr, mg, mb, ma;
  if (bitfields) {
    // The masks start at byte 40 both when they follow a 40-byte header and when they are part of
    // a longer one.
    std::uint64_t mOff = 40;
    std::uint64_t need = mOff + (compression == 6 ? 16 : 12);
    if (need > size) return nullptr;
    mr = maskOf(le32(b + mOff));
    mg = maskOf(le32(b + mOff + 4));
    mb = maskOf(le32(b + mOff + 8));
    // A header of at least 56 bytes has room for the fourth mask, and size is already known to
    // cover the header.
    if (compression == 6 || headerSize >= 56) ma = maskOf(le32(b + mOff + 12));
    // Masks that follow a 40-byte header push the palette and pixels back; longer headers already
    // count them in headerSize.
    if (headerSize == 40) off += compression == 6 ? 16 : 12;
  } else if (bpp == 16) {
    // Plain 16-bit pixels are 5-5-5 with no alpha mask, so they come out opaque.
    mr = maskOf(0x7C00);
    mg = maskOf(0x03E0);
    mb = maskOf(0x001F);
  }
  std::vector<std::uint8_t> palette;  // b, g, r, x
  if (bpp <= 8) {
    // A count of 0 means a full palette: 4 bits per pixel gives 16 entries, or 64 bytes.
    std::uint64_t n = colorsUsed ? colorsUsed : (1u << bpp);
    if (n > 256) n = 256;
    if (off + n * 4 > size) return nullptr;
    palette.assign(b + off, b + off + n * 4);
    off += n * 4;
  }
  std::uint64_t dataOff = icon || pixelOffset == 0 ? off : pixelOffset;
  // Rows are padded to 4 bytes: 3 pixels of 24 bits take 9 bytes and are stored in 12.
  std::uint64_t stride = (std::uint64_t(w) * bpp + 31) / 32 * 4;
  if (dataOff + stride * std::uint64_t(h) > size) return nullptr;
  std::uint64_t maskStride = (std::uint64_t(w) + 31) / 32 * 4;
  std::uint64_t maskOff = dataOff + stride * std::uint64_t(h);
  // A missing or cut-off AND mask is not an error; the icon is then decoded without it.
  bool haveMask = icon && maskOff + maskStride * std::uint64_t(h) <= size;

  std::vector<std::uint8_t> out(*rowOut * std::size_t(h));
  bool anyAlpha = false;
  const std::size_t W = std::size_t(w), H = std::size_t(h);
  for (std::size_t y = 0; y < H; ++y) {
    // Bottom-up sources are flipped here, so output row 0 is the top of the picture.
    std::size_t srcRow = topDown ? y : H - 1 - y;
    const std::uint8_t* s = b + dataOff + srcRow * stride;
    std::uint8_t* d = out.data() + y * *rowOut;
    for (std::size_t x = 0; x < W; ++x, d += 4) {
      std::uint8_t r = 0, g = 0, bl = 0, a = 255;
      if (bpp <= 8) {
        // The leftmost pixel sits in the highest bits of its byte: with 4 bits, x = 0 shifts by 4
        // and x = 1 by 0.
        unsigned idx;
        if (bpp == 8)
          idx = s[x];
        else if (bpp == 4)
          idx = (s[x / 2] >> ((1 - x % 2) * 4)) & 0xF;
        else
          idx = (s[x / 8] >> (7 - x % 8)) & 1;
        // An index past a short palette leaves the pixel black and opaque.
        if (idx * 4 + 3 < palette.size()) {
          bl = palette[idx * 4];
          g = palette[idx * 4 + 1];
          r = palette[idx * 4 + 2];
        }
      } else if (bpp == 24) {
        bl = s[x * 3];
        g = s[x * 3 + 1];
        r = s[x * 3 + 2];
      } else if (bpp == 16 || (bpp == 32 && bitfields)) {
        std::uint32_t v = bpp == 16 ? le16(s + x * 2) : le32(s + x * 4);
        r = extract(v, mr);
        g = extract(v, mg);
        bl = extract(v, mb);
        if (ma.mask) {
          a = extract(v, ma);
          anyAlpha |= a != 0;
        }
      } else {
        bl = s[x * 4];
        g = s[x * 4 + 1];
        r = s[x * 4 + 2];
        a = s[x * 4 + 3];
        anyAlpha |= a != 0;
      }
      d[0] = bl;
      d[1] = g;
      d[2] = r;
      d[3] = a;
    }
  }
  // A 32-bit bitmap whose alpha bytes are all zero did not mean them.
  bool alphaChannel = (bpp == 32 || ma.mask) && anyAlpha;
  if (!alphaChannel)
    for (std::size_t y = 0; y < H; ++y)
      for (std::size_t x = 0; x < W; ++x) out[y * *rowOut + x * 4 + 3] = 255;
  bool transparent = alphaChannel;
  // The AND mask counts only when the colours carry no usable alpha. It has the same row order as
  // the colours, and a set bit clears the whole pixel.
  if (haveMask && !alphaChannel) {
    for (std::size_t y = 0; y < H; ++y) {
      std::size_t srcRow = topDown ? y : H - 1 - y;
      const std::uint8_t* m = b + maskOff + srcRow * maskStride;
      for (std::size_t x = 0; x < W; ++x)
        if ((m[x / 8] >> (7 - x % 8)) & 1) {
          std::memset(out.data() + y * *rowOut + x * 4, 0, 4);
          transparent = true;
        }
    }
  }
  if (!transparent) return cg::Bitmap::create(W, H, *rowOut, cg::BitmapDisplayOpaque, std::move(out));
  // The display format with alpha takes premultiplied colours, so the straight pixels are
  // converted into a second buffer. Opaque images skip this and hand their buffer over as it is.
  std::vector<std::uint8_t> premultiplied(out.size());
  cg::convertPixels(out.data(), *rowOut, cg::ImageAlphaFirst | cg::ImageByteOrder32Little, premultiplied.data(),
                    *rowOut, cg::BitmapDisplayAlpha, W, H);
  return cg::Bitmap::create(W, H, *rowOut, cg::BitmapDisplayAlpha, std::move(premultiplied));
}

namespace {

// Serves the single image of a BMP file. The data is kept by pointer, so it must outlive the calls
// made between one update and the next.
class BmpReader : public Reader {
 public:
  void update(const ns::Data& data, bool final) override {
    data_ = &data;
    final_ = final;
    valid_ = data.size() >= 14 + 40 && data[0] == 'B' && data[1] == 'M' && le32(data.data() + 14) >= 40;
    if (valid_) {
      // properties answers nothing unless valid_ is set, so the header check has to come first;
      // the dimensions can then withdraw it.
      auto p = properties(0);
      valid_ = p && cg::checkedRowBytes(p->pixelWidth, p->pixelHeight);
    }
  }
  std::size_t count() override { return valid_ ? 1 : 0; }
  cg::BitmapPtr image(std::size_t index) override {
    if (index != 0 || !valid_) return nullptr;
    std::uint32_t pixelOffset = le32(data_->data() + 10);
    if (pixelOffset < 14 + 40) return nullptr;
    // The file counts its pixel offset from the start of the file, decodeDib from the info header
    // 14 bytes later.
    return decodeDib(data_->data() + 14, data_->size() - 14, false, pixelOffset - 14);
  }
  std::optional<FrameProperties> properties(std::size_t index) override {
    if (index != 0 || !valid_) return std::nullopt;
    FrameProperties p;
    std::int32_t h = std::int32_t(le32(data_->data() + 22));
    p.pixelWidth = std::size_t(std::max<std::int32_t>(0, std::int32_t(le32(data_->data() + 18))));
    // INT32_MIN has no positive counterpart in 32 bits, so it is reported as height 0 instead of
    // being negated.
    p.pixelHeight = h == INT32_MIN ? 0 : std::size_t(h < 0 ? -h : h);
    // Judged from the bit depth alone; the decoded image may still turn out opaque when its alpha
    // bytes are all zero.
    p.hasAlpha = le16(data_->data() + 28) == 32;
    return p;
  }
  // Before the final update a failed check may just mean that too few bytes have arrived.
  bool invalid() override { return final_ && !valid_; }

 private:
  const ns::Data* data_ = nullptr;
  bool final_ = false;
  bool valid_ = false;
};

// Lists the directory on update and decodes an entry only when its image is asked for.
class IcoReader : public Reader {
 public:
  void update(const ns::Data& data, bool final) override {
    data_ = &data;
    final_ = final;
    entries_.clear();
    if (data.size() < 6 || le16(data.data()) != 0 || (le16(data.data() + 2) != 1 && le16(data.data() + 2) != 2))
      return;
    unsigned n = le16(data.data() + 4);
    for (unsigned i = 0; i < n; ++i) {
      std::uint64_t e = 6 + std::uint64_t(i) * 16;
      // A directory that is cut short keeps the entries read so far.
      if (e + 16 > data.size()) break;
      Entry en;
      // One byte cannot hold 256, so 0 stands for it.
      en.width = data[e] ? data[e] : 256;
      en.height = data[e + 1] ? data[e + 1] : 256;
      en.size = le32(data.data() + e + 8);
      en.offset = le32(data.data() + e + 12);
      entries_.push_back(en);
    }
  }
  std::size_t count() override { return entries_.size(); }
  cg::BitmapPtr image(std::size_t index) override {
    if (index >= entries_.size()) return nullptr;
    const Entry& en = entries_[index];
    // The sum is made in 64 bits so that it cannot wrap. An entry whose bytes are not there yet
    // gives null although count includes it.
    if (std::uint64_t(en.offset) + en.size > data_->size() || en.size < 8) return nullptr;
    const std::uint8_t* p = data_->data() + en.offset;
    if (p[0] == 0x89 && p[1] == 'P' && p[2] == 'N' && p[3] == 'G') return decodePng(p, en.size);
    return decodeDib(p, en.size, true);
  }
  std::optional<FrameProperties> properties(std::size_t index) override {
    if (index >= entries_.size()) return std::nullopt;
    FrameProperties p;
    // These sizes come from the directory, without opening the embedded image.
    p.pixelWidth = entries_[index].width;
    p.pixelHeight = entries_[index].height;
    p.hasAlpha = true;
    return p;
  }
  bool invalid() override { return final_ && entries_.empty(); }

 private:
  struct Entry {
    unsigned width = 0, height = 0;
    std::uint32_t size = 0, offset = 0;
  };
  const ns::Data* data_ = nullptr;
  bool final_ = false;
  std::vector<Entry> entries_;
};

}  // namespace

std::unique_ptr<Reader> makeBmpReader() { return std::make_unique<BmpReader>(); }
std::unique_ptr<Reader> makeIcoReader() { return std::make_unique<IcoReader>(); }

}  // namespace imageio::detail
