// JPEG through libjpeg-turbo, straight into the display layout. A cut file decodes as far as its data
// goes: a progressive file gives the whole image at the quality of the scans received, a sequential
// one gives its first rows and leaves the rest transparent.
#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>

#include "platform/graphics/ImageReaders.h"

namespace imageio::detail {

namespace {

// pub must stay the first member: libjpeg knows only its address, and onErrorExit casts that back
// to the whole struct.
struct ErrorMgr {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

// libjpeg requires that error_exit does not return, so control jumps to the setjmp of the function
// that started the work.
void onErrorExit(j_common_ptr cinfo) { longjmp(reinterpret_cast<ErrorMgr*>(cinfo->err)->jump, 1); }
// Warnings about damaged data are dropped and decoding goes on with what the library makes of it.
void onMessage(j_common_ptr, int) {}
void onOutput(j_common_ptr) {}

// Memory source that notes when the data ran out (and then ends the stream).
struct Source {
  // First member, so that the callbacks can cast cinfo->src back to Source.
  jpeg_source_mgr pub;
  const std::uint8_t* data;
  std::size_t size;
  bool exhausted;
  JDIMENSION scanlineAtExhaustion;
  j_decompress_ptr cinfo;
};

// Served in place of missing bytes, so the decoder finishes with what it has instead of waiting
// for more.
const JOCTET kEoi[2] = {0xFF, JPEG_EOI};

void srcInit(j_decompress_ptr) {}
// The whole input is one buffer, so a call here means it ran out. Only the first call records the
// row; later ones just serve the end marker again.
boolean srcFill(j_decompress_ptr cinfo) {
  auto* s = reinterpret_cast<Source*>(cinfo->src);
  if (!s->exhausted) {
    s->exhausted = true;
    // Before row output starts there is no row to note, so 0 is stored. A file with several scans
    // runs out in that phase, which is why decodeJpeg does not use this value for it.
    s->scanlineAtExhaustion = cinfo->global_state >= 205 /* DSTATE_SCANNING */ ? cinfo->output_scanline : 0;
  }
  s->pub.next_input_byte = kEoi;
  s->pub.bytes_in_buffer = 2;
  return TRUE;
}
void srcSkip(j_decompress_ptr cinfo, long n) {
  auto* s = reinterpret_cast<Source*>(cinfo->src);
  // A skip past the end uses up the real bytes, then goes round on the two-byte end marker: with
  // 300 bytes left, a skip of 1000 takes 300 and then the marker until n is at most 2.
  while (n > long(s->pub.bytes_in_buffer)) {
    n -= long(s->pub.bytes_in_buffer);
    srcFill(cinfo);
  }
  if (n > 0) {
    s->pub.next_input_byte += n;
    s->pub.bytes_in_buffer -= std::size_t(n);
  }
}
void srcTerm(j_decompress_ptr) {}

// Must run after jpeg_create_decompress, which clears cinfo and with it the src pointer. The bytes
// are not copied and must outlive the decoding.
void initSource(Source* s, j_decompress_ptr cinfo, const std::uint8_t* data, std::size_t size) {
  s->pub.init_source = srcInit;
  s->pub.fill_input_buffer = srcFill;
  s->pub.skip_input_data = srcSkip;
  s->pub.resync_to_restart = jpeg_resync_to_restart;
  s->pub.term_source = srcTerm;
  s->pub.next_input_byte = data;
  s->pub.bytes_in_buffer = size;
  s->data = data;
  s->size = size;
  s->exhausted = false;
  s->scanlineAtExhaustion = 0;
  s->cinfo = cinfo;
  cinfo->src = &s->pub;
}

// Walks the first TIFF directory inside an APP1 segment for the orientation tag. Returns 0 when
// the segment is not EXIF, is cut short, or holds no value from 1 to 8.
int exifOrientation(const std::uint8_t* p, std::size_t n) {
  // 14 bytes are the 6 of the prefix and the 8 of the TIFF header, so the byte order and directory
  // offset can be read without more checks.
  if (n < 14 || std::memcmp(p, "Exif\0\0", 6) != 0) return 0;
  p += 6;
  n -= 6;
  bool little = p[0] == 'I' && p[1] == 'I';
  if (!little && !(p[0] == 'M' && p[1] == 'M')) return 0;
  auto u16 = [&](std::size_t o) { return little ? le16(p + o) : be16(p + o); };
  auto u32 = [&](std::size_t o) { return little ? le32(p + o) : be32(p + o); };
  // Offsets count from the TIFF header, not the segment. 64 bits keep the sums below from wrapping
  // for an offset near the 32-bit limit.
  std::uint64_t ifd = u32(4);
  if (ifd + 2 > n) return 0;
  unsigned entries = u16(std::size_t(ifd));
  for (unsigned i = 0; i < entries; ++i) {
    // Entries are 12 bytes after a 2-byte count: with the directory at 8, the second entry is at
    // 22 and its value at 30.
    std::uint64_t e = ifd + 2 + std::uint64_t(i) * 12;
    if (e + 12 > n) return 0;
    if (u16(std::size_t(e)) == 0x0112) {
      unsigned v = u16(std::size_t(e) + 8);
      return v >= 1 && v <= 8 ? int(v) : 0;
    }
  }
  return 0;
}

// How much of a cut file the decoder may see: a marker segment that did not arrive whole is left out
// (the decoder would read its length from the end marker put in its place), entropy-coded data may
// stop anywhere.
std::size_t usablePrefix(const std::uint8_t* d, std::size_t size) {
  // Starts behind the two-byte start marker.
  std::size_t pos = 2;
  while (pos + 2 <= size) {
    if (d[pos] != 0xFF) return size;  // not a marker where one should be: let the decoder judge
    std::uint8_t m = d[pos + 1];
    // A marker may be preceded by extra FF bytes; step over one at a time.
    if (m == 0xFF) {
      ++pos;
      continue;
    }
    if (m == 0xD9) return pos + 2;
    // These markers stand alone, with no length field to read.
    if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
      pos += 2;
      continue;
    }
    if (pos + 4 > size) return pos;
    std::size_t len = be16(d + pos + 2);
    // The length counts its own two bytes but not the marker. A segment at 20 with length 16 ends
    // at 38; if only 30 bytes arrived, the prefix ends at 20.
    if (pos + 2 + len > size) return pos;
    pos += 2 + len;
    if (m == 0xDA) {
      // Inside a scan, FF 00 is a data byte and FF D0 to FF D7 are restart markers, so neither
      // ends it. Other FF pairs stop the search and go back to the marker loop.
      while (pos + 1 < size && !(d[pos] == 0xFF && d[pos + 1] != 0 && !(d[pos + 1] >= 0xD0 && d[pos + 1] <= 0xD7)))
        ++pos;
      if (pos + 1 >= size) return size;
    }
  }
  return std::min(size, pos);
}

struct JpegHeader {
  std::uint32_t width = 0, height = 0;
  bool progressive = false;
  int orientation = 0;
  bool cmyk = false;
  bool gray = false;
};

// Only plain data in this frame: libjpeg may jump out of it.
bool readHeader(const std::uint8_t* data, std::size_t size, JpegHeader* out) {
  jpeg_decompress_struct cinfo;
  ErrorMgr err;
  Source src;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = onErrorExit;
  err.pub.emit_message = onMessage;
  err.pub.output_message = onOutput;
  // Errors in the library calls below come back here with a nonzero value, so cinfo is released on
  // this path too.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  initSource(&src, &cinfo, data, size);
  // Must come before jpeg_read_header, which otherwise discards the APP1 segments that hold the
  // orientation.
  jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
  // The source never suspends, so a cut header does not show in the return value alone;
  // src.exhausted tells.
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK || src.exhausted) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  out->width = cinfo.image_width;
  out->height = cinfo.image_height;
  // Set for any file whose header shows that more than one scan is needed.
  out->progressive = jpeg_has_multiple_scans(&cinfo);
  out->cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  out->gray = cinfo.jpeg_color_space == JCS_GRAYSCALE;
  // The first APP1 segment with a usable orientation wins; others, such as metadata of another
  // kind, give 0 and the search goes on.
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next)
    if (m->marker == JPEG_APP0 + 1 && !out->orientation) out->orientation = exifOrientation(m->data, m->data_length);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// Belongs to the caller of decodeInto, so what was recorded before a jump is still there after it.
struct DecodeResult {
  bool ok;
  bool exhausted;
  bool progressive;
  bool cmyk;
  bool adobeInverted;
  JDIMENSION rowsOut;
  JDIMENSION scanlineAtExhaustion;
};

bool decodeInto(const std::uint8_t* data, std::size_t size, std::uint8_t* pixels, std::size_t rowBytes,
                JDIMENSION height, bool withAlpha, DecodeResult* r) {
  jpeg_decompress_struct cinfo;
  ErrorMgr err;
  Source src;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = onErrorExit;
  err.pub.emit_message = onMessage;
  err.pub.output_message = onOutput;
  r->ok = false;
  r->rowsOut = 0;
  if (setjmp(err.jump)) {
    r->exhausted = src.exhausted;
    r->scanlineAtExhaustion = src.scanlineAtExhaustion;
    jpeg_destroy_decompress(&cinfo);
    // Rows finished before the error still count: the caller gets true with ok false and treats
    // the image as cut.
    return r->rowsOut > 0;
  }
  jpeg_create_decompress(&cinfo);
  initSource(&src, &cinfo, data, size);
  jpeg_read_header(&cinfo, TRUE);
  r->progressive = jpeg_has_multiple_scans(&cinfo);
  r->cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  r->adobeInverted = cinfo.saw_Adobe_marker;
  // libjpeg turns YCCK into CMYK but not into RGB, so those files come out as CMYK and cmykToBGRA
  // finishes them. Each choice has four bytes per pixel, so the same buffer fits.
  cinfo.out_color_space = r->cmyk ? JCS_CMYK : (withAlpha ? JCS_EXT_BGRA : JCS_EXT_BGRX);
  cinfo.dct_method = JDCT_ISLOW;
  jpeg_start_decompress(&cinfo);
  // The buffer was sized from an earlier header read; anything that disagrees with it must not be
  // written.
  if (cinfo.output_width * 4 > rowBytes || cinfo.output_height != height || cinfo.output_components != 4) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = pixels + std::size_t(cinfo.output_scanline) * rowBytes;
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) break;
    // Updated after each row, so the count is right if the next row ends in a jump.
    r->rowsOut = cinfo.output_scanline;
  }
  r->exhausted = src.exhausted;
  r->scanlineAtExhaustion = src.scanlineAtExhaustion;
  // Skipped after running out, as there is no real end of file to read up to. An error in here
  // takes the jump path with the rows already counted.
  if (!src.exhausted) jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  r->ok = true;
  return true;
}

void cmykToBGRA(std::uint8_t* p, std::size_t rowBytes, std::size_t w, std::size_t h, bool inverted) {
  for (std::size_t y = 0; y < h; ++y) {
    std::uint8_t* q = p + y * rowBytes;
    for (std::size_t x = 0; x < w; ++x, q += 4) {
      // The four values are read before any is written, since the conversion works in place.
      // Inverted values already mean light rather than ink: c = 255 with k = 128 gives red 128.
      unsigned c = q[0], m = q[1], yy = q[2], k = q[3];
      if (!inverted) {
        c = 255 - c;
        m = 255 - m;
        yy = 255 - yy;
        k = 255 - k;
      }
      q[2] = std::uint8_t(c * k / 255);
      q[1] = std::uint8_t(m * k / 255);
      q[0] = std::uint8_t(yy * k / 255);
      q[3] = 255;
    }
  }
}

cg::BitmapPtr decodeJpeg(const std::uint8_t* data, std::size_t size, const JpegHeader& h, bool final) {
  auto row = cg::checkedRowBytes(h.width, h.height);
  if (!row) return nullptr;
  // Output with an alpha byte while the data may be cut, so that missing rows can be transparent.
  bool withAlpha = !final;
  // Every row is either decoded or cleared below, so the buffer starts uninitialised.
  const std::size_t byteCount = *row * h.height;
  std::shared_ptr<std::uint8_t> buffer(new std::uint8_t[byteCount], std::default_delete<std::uint8_t[]>());
  std::uint8_t* pixels = buffer.get();
  DecodeResult r{};
  bool decoded = decodeInto(data, size, pixels, *row, h.height, withAlpha, &r);
  // Only the rows produced are converted; the rest of the buffer is still uninitialised.
  if (r.cmyk) cmykToBGRA(pixels, *row, h.width, r.rowsOut, r.adobeInverted);
  bool cut = r.exhausted || !r.ok;
  cg::BitmapInfo info = withAlpha ? cg::BitmapDisplayAlpha : cg::BitmapDisplayOpaque;
  if (!decoded) return nullptr;
  if (cut || r.rowsOut != h.height) {
    // Sequential data ends where the decoder ran out; progressive data covers the whole image.
    std::size_t goodRows = r.progressive ? r.rowsOut : std::min<std::size_t>(r.rowsOut, r.scanlineAtExhaustion);
    // Without running out, the decoder stopped on an error, and the rows before it came from real
    // data. After running out, a sequential file keeps only the rows before that point: 100 rows
    // out with the end noted at row 37 keeps 0 to 36 and clears the others.
    if (!r.exhausted) goodRows = r.rowsOut;
    if (goodRows == 0) return nullptr;
    for (std::size_t y = 0; y < h.height; ++y) {
      std::uint8_t* q = pixels + y * *row;
      if (y >= goodRows) {
        std::memset(q, 0, *row);
      } else {
        // The opaque output format leaves the fourth byte undefined, and it becomes alpha now.
        for (std::size_t x = 0; x < h.width; ++x) q[x * 4 + 3] = 255;
      }
    }
    // A file thought complete may turn out cut, so the layout switches to one where cleared rows
    // are transparent.
    info = cg::BitmapDisplayAlpha;
  }
  return cg::Bitmap::create(h.width, h.height, *row, info, cg::Bitmap::Bytes(buffer, buffer.get()), byteCount);
}

class JpegReader : public Reader {
 public:
  void update(const ns::Data& data, bool final) override {
    data_ = &data;
    final_ = final;
    JpegHeader h;
    header_.reset();
    usable_ = data.size() >= 4 ? usablePrefix(data.data(), data.size()) : data.size();
    // A header is kept only when its size passes the bounds, so count() is 0 for an image too
    // large to allocate.
    if (readHeader(data.data(), usable_, &h) && cg::checkedRowBytes(h.width, h.height)) header_ = h;
  }
  std::size_t count() override { return header_ ? 1 : 0; }
  cg::BitmapPtr image(std::size_t index) override {
    if (index != 0 || !header_) return nullptr;
    // Passes false whenever usablePrefix left bytes out, even on final data, so that the output
    // has an alpha byte.
    return decodeJpeg(data_->data(), usable_, *header_, final_ && usable_ == data_->size());
  }
  std::optional<FrameProperties> properties(std::size_t index) override {
    if (index != 0 || !header_) return std::nullopt;
    FrameProperties p;
    p.pixelWidth = header_->width;
    p.pixelHeight = header_->height;
    p.jfifIsProgressive = header_->progressive;
    p.colorModel = header_->cmyk   ? kColorModelCMYK
                   : header_->gray ? kColorModelGray
                                   : kColorModelRGB;
    if (header_->orientation) p.orientation = header_->orientation;
    return p;
  }
  bool invalid() override { return final_ && !header_; }

 private:
  const ns::Data* data_ = nullptr;
  bool final_ = false;
  std::optional<JpegHeader> header_;
  std::size_t usable_ = 0;
};

}  // namespace

std::unique_ptr<Reader> makeJpegReader() { return std::make_unique<JpegReader>(); }

}  // namespace imageio::detail
