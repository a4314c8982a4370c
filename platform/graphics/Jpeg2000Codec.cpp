// JPEG 2000 through OpenJPEG, from and to memory: code streams and JP2 files are read (gray, gray
// and alpha, RGB, RGBA, and sYCC turned into RGB, any precision scaled to 8 bits); JP2 files are
// written lossless at quality 1 and lossy below it.
#include <openjpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImageReaders.h"

namespace imageio {

namespace {

// A cursor over memory, shared by the stream callbacks. With output null it reads input; otherwise
// it works on output, which can grow. It owns neither, so both must outlive it.
struct Buffer {
  const std::uint8_t* input = nullptr;
  std::size_t inputSize = 0;
  ns::Data* output = nullptr;
  std::uint64_t position = 0;
  std::size_t size() const { return output ? output->size() : inputSize; }
};

OPJ_SIZE_T readStream(void* into, OPJ_SIZE_T n, void* user) {
  auto* b = static_cast<Buffer*>(user);
  // OpenJPEG takes -1, not 0, as the end of the stream.
  if (b->position >= b->size()) return OPJ_SIZE_T(-1);
  std::size_t count = std::min<std::uint64_t>(n, b->size() - b->position);
  std::memcpy(into, (b->output ? b->output->data() : b->input) + b->position, count);
  b->position += count;
  return count;
}

OPJ_SIZE_T writeStream(void* from, OPJ_SIZE_T n, void* user) {
  auto* b = static_cast<Buffer*>(user);
  std::uint64_t end = b->position + n;
  // Grows only when the write passes the end. After a seek backwards the bytes already there are
  // overwritten in place, and after a skip past the end the resize also covers the gap.
  if (end > b->output->size()) b->output->resize(end);
  std::memcpy(b->output->data() + b->position, from, n);
  b->position = end;
  return n;
}

OPJ_OFF_T skipStream(OPJ_OFF_T n, void* user) {
  auto* b = static_cast<Buffer*>(user);
  if (n < 0 && std::uint64_t(-n) > b->position) return -1;
  // A negative n works through unsigned wraparound: position 10 and n = -4 give 6. The test above
  // keeps the result from falling below 0.
  std::uint64_t target = b->position + std::uint64_t(n);
  // Reading stops at the end of the input: at position 90 of 100, a skip of 20 moves to 100 and
  // reports 10. Writing may pass the end, since writeStream grows the output later.
  if (!b->output && target > b->size()) target = b->size();
  OPJ_OFF_T moved = OPJ_OFF_T(target - b->position);
  b->position = target;
  return moved;
}

OPJ_BOOL seekStream(OPJ_OFF_T to, void* user) {
  auto* b = static_cast<Buffer*>(user);
  // The end itself is a valid target when reading; a writer may seek beyond it.
  if (to < 0 || (!b->output && std::uint64_t(to) > b->size())) return OPJ_FALSE;
  b->position = std::uint64_t(to);
  return OPJ_TRUE;
}

void quiet(const char*, void*) {}

struct CodecDeleter {
  void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct StreamDeleter {
  void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};
struct ImageDeleter {
  void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};
using CodecPtr = std::unique_ptr<opj_codec_t, CodecDeleter>;
using StreamPtr = std::unique_ptr<opj_stream_t, StreamDeleter>;
using ImagePtr = std::unique_ptr<opj_image_t, ImageDeleter>;

// The stream holds only the address of buffer, and the null free function leaves ownership with
// the caller, so buffer must outlive the stream.
StreamPtr makeStream(Buffer& buffer, bool input) {
  StreamPtr stream(opj_stream_create(64 * 1024, input ? OPJ_TRUE : OPJ_FALSE));
  if (!stream) return nullptr;
  opj_stream_set_user_data(stream.get(), &buffer, nullptr);
  if (input) {
    // The library cannot ask a callback stream for its length, so it is told here how many bytes
    // there are.
    opj_stream_set_user_data_length(stream.get(), buffer.inputSize);
    opj_stream_set_read_function(stream.get(), readStream);
  } else {
    opj_stream_set_write_function(stream.get(), writeStream);
  }
  opj_stream_set_skip_function(stream.get(), skipStream);
  opj_stream_set_seek_function(stream.get(), seekStream);
  return stream;
}

// Replaces the message handlers with one that does nothing; callers learn of failures from return
// values alone.
void silence(opj_codec_t* codec) {
  opj_set_error_handler(codec, quiet, nullptr);
  opj_set_warning_handler(codec, quiet, nullptr);
  opj_set_info_handler(codec, quiet, nullptr);
}

// One component sample at an image pixel, scaled to 8 bits.
std::uint8_t sample(const opj_image_comp_t& c, std::size_t x, std::size_t y) {
  // A subsampled component has one sample per dx by dy pixels: with dx = 2, pixel 5 reads column
  // 2. The clamp repeats the last sample where the plane is a little short. It needs w and h above
  // 0, which the caller checks, or the subtraction would wrap.
  std::size_t cx = std::min<std::size_t>(x / std::max<OPJ_UINT32>(c.dx, 1), c.w - 1);
  std::size_t cy = std::min<std::size_t>(y / std::max<OPJ_UINT32>(c.dy, 1), c.h - 1);
  std::int64_t v = c.data[cy * c.w + cx];
  const unsigned precision = std::clamp<unsigned>(c.prec, 1, 31);
  // Signed samples are moved up by half the range, so with 8 bits -128 becomes 0 and 127 becomes
  // 255.
  if (c.sgnd) v += std::int64_t(1) << (precision - 1);
  const std::int64_t max = (std::int64_t(1) << precision) - 1;
  v = std::clamp<std::int64_t>(v, 0, max);
  // Adding max / 2 rounds to nearest: with 12 bits max is 4095, and 2048 becomes 524287 / 4095 =
  // 128.
  return std::uint8_t((v * 255 + max / 2) / max);
}

}  // namespace

namespace detail {

// Reads the header, checks the canvas against the bounds, then either fills in properties or
// decodes the planes and interleaves them pixel by pixel. As a header read returns nullptr even
// when it succeeds, callers tell success by a nonzero size in properties.
cg::BitmapPtr decodeJpeg2000(const std::uint8_t* bytes, std::size_t size,
                             FrameProperties* properties) {
  if (!bytes || size < 4) return nullptr;
  // FF 4F starts a bare code stream; other data is taken as JP2 boxes, which need a different
  // codec.
  const bool codestream = bytes[0] == 0xFF && bytes[1] == 0x4F;
  Buffer buffer{bytes, size, nullptr, 0};
  CodecPtr codec(opj_create_decompress(codestream ? OPJ_CODEC_J2K : OPJ_CODEC_JP2));
  if (!codec) return nullptr;
  silence(codec.get());
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  if (!opj_setup_decoder(codec.get(), &parameters)) return nullptr;
  StreamPtr stream = makeStream(buffer, true);
  opj_image_t* raw = nullptr;
  if (!stream || !opj_read_header(stream.get(), codec.get(), &raw)) {
    // The failed call may or may not have left an image behind; destroying null does nothing.
    opj_image_destroy(raw);
    return nullptr;
  }
  ImagePtr image(raw);
  // The edges are unsigned, so an inverted pair would wrap to a huge size without this test.
  const std::uint64_t w = image->x1 > image->x0 ? image->x1 - image->x0 : 0;
  const std::uint64_t h = image->y1 > image->y0 ? image->y1 - image->y0 : 0;
  const unsigned n = image->numcomps;
  // Checked before any tile is decoded: the header alone can announce a huge canvas.
  auto rowBytes = cg::checkedRowBytes(w, h);
  if (!rowBytes || n == 0 || n > 4 ||
      !cg::fitsDecodedImageBytes(w, h, 1 + n))  // the library's own planes as well
    return nullptr;
  if (properties) {
    properties->pixelWidth = w;
    properties->pixelHeight = h;
    properties->hasAlpha = n == 2 || n == 4;
    properties->colorModel = n <= 2 ? kColorModelGray : kColorModelRGB;
    return nullptr;
  }
  if (!opj_decode(codec.get(), stream.get(), image.get()) ||
      !opj_end_decompress(codec.get(), stream.get()))
    return nullptr;
  // sample() divides positions into these planes without checks of its own, so a missing or empty
  // plane ends the decode here.
  for (unsigned i = 0; i < n; ++i)
    if (!image->comps[i].data || image->comps[i].w == 0 || image->comps[i].h == 0) return nullptr;
  const bool alpha = n == 2 || n == 4;
  // One or two components are gray even if the file says sYCC, as there is no chroma to convert.
  const bool ycc = image->color_space == OPJ_CLRSPC_SYCC && n >= 3;
  std::vector<std::uint8_t> out(*rowBytes * h);
  for (std::size_t y = 0; y < h; ++y) {
    std::uint8_t* row = out.data() + y * *rowBytes;
    for (std::size_t x = 0; x < w; ++x) {
      std::uint8_t r, g, b, a = 255;
      if (n <= 2) {
        r = g = b = sample(image->comps[0], x, y);
        if (alpha) a = sample(image->comps[1], x, y);
      } else {
        r = sample(image->comps[0], x, y);
        g = sample(image->comps[1], x, y);
        b = sample(image->comps[2], x, y);
        if (ycc) {
          // Chroma is centred on 128. For Y 100, Cb 128 and Cr 178, cr is 50 and the result is red
          // 170, green 64, blue 100. Results outside 0..255 are clamped before the narrowing.
          const double Y = r, cb = g - 128.0, cr = b - 128.0;
          auto clamp8 = [](double v) { return std::uint8_t(std::clamp(std::lround(v), 0L, 255L)); };
          r = clamp8(Y + 1.402 * cr);
          g = clamp8(Y - 0.344136 * cb - 0.714136 * cr);
          b = clamp8(Y + 1.772 * cb);
        }
        if (alpha) a = sample(image->comps[3], x, y);
      }
      // Blue, green, red, alpha in memory is what alpha first in a little-endian 32-bit pixel
      // means.
      row[x * 4] = b;
      row[x * 4 + 1] = g;
      row[x * 4 + 2] = r;
      row[x * 4 + 3] = a;
    }
  }
  // Stored straight, alpha first: the display layout premultiplies.
  auto straight = cg::Bitmap::create(
      w, h, *rowBytes,
      alpha ? cg::ImageAlphaFirst | cg::ImageByteOrder32Little : cg::BitmapDisplayOpaque,
      std::move(out));
  return straight;
}

namespace {

class Jpeg2000Reader : public Reader {
 public:
  void update(const ns::Data& data, bool final) override {
    // Only the address is kept, so data must stay alive and in place until the next update.
    data_ = &data;
    final_ = final;
    properties_.reset();
    // Tiles and boxes may come in any order: nothing is decoded before the last byte.
    if (!final) return;
    FrameProperties p;
    // The return value is null by design here; a header that failed or broke the bounds shows as a
    // size of 0, leaving properties_ empty and count() at 0.
    decodeJpeg2000(data.data(), data.size(), &p);
    if (p.pixelWidth && p.pixelHeight) properties_ = p;
  }
  std::size_t count() override { return properties_ ? 1 : 0; }
  cg::BitmapPtr straightImage(std::size_t index) override {
    if (index != 0 || !properties_) return nullptr;
    // Each call decodes the whole image again; repeated use relies on the cache in ImageSource.
    return decodeJpeg2000(data_->data(), data_->size(), nullptr);
  }
  cg::BitmapPtr image(std::size_t index) override {
    cg::BitmapPtr straight = straightImage(index);
    // An opaque image is already in the display layout; only one with alpha needs premultiplying.
    if (!straight || !straight->hasAlpha()) return straight;
    return cg::bitmapConverted(straight, cg::BitmapDisplayAlpha);
  }
  std::optional<FrameProperties> properties(std::size_t index) override {
    if (index != 0) return std::nullopt;
    return properties_;
  }
  // Until the last byte arrives, missing properties only mean that nothing was read yet.
  bool invalid() override { return final_ && !properties_; }

 private:
  const ns::Data* data_ = nullptr;
  bool final_ = false;
  std::optional<FrameProperties> properties_;
};

}  // namespace

std::unique_ptr<Reader> makeJpeg2000Reader() { return std::make_unique<Jpeg2000Reader>(); }

}  // namespace detail

// Converts to straight RGBA or RGBX, splits the pixels into one plane per channel and compresses
// those into memory. Returns nullopt for a null or empty image and when a step of the library
// fails.
std::optional<ns::Data> encodeJPEG2000(const cg::BitmapPtr& image, double quality) {
  if (!image || image->width() == 0 || image->height() == 0) return std::nullopt;
  const bool alpha = image->hasAlpha();
  // Red comes first in both layouts, so byte c of a pixel is component c below; without alpha the
  // fourth byte is skipped.
  cg::BitmapPtr rgba =
      cg::bitmapConverted(image, alpha ? cg::ImageAlphaLast : cg::ImageAlphaNoneSkipLast);
  if (!rgba) return std::nullopt;
  const auto w = OPJ_UINT32(rgba->width()), h = OPJ_UINT32(rgba->height());
  const unsigned n = alpha ? 4 : 3;
  opj_image_cmptparm_t components[4];
  // Clears the fields not set below, such as the component offsets.
  std::memset(components, 0, sizeof components);
  for (unsigned i = 0; i < n; ++i) {
    components[i].dx = components[i].dy = 1;
    components[i].w = w;
    components[i].h = h;
    components[i].prec = 8;
    components[i].sgnd = 0;
  }
  ImagePtr picture(opj_image_create(n, components, OPJ_CLRSPC_SRGB));
  if (!picture) return std::nullopt;
  // opj_image_create sizes the planes but does not set the image's own edges, which the encoder
  // takes the canvas from.
  picture->x0 = picture->y0 = 0;
  picture->x1 = w;
  picture->y1 = h;
  // Marks the fourth component as opacity, so that it is not taken for another colour.
  if (alpha) picture->comps[3].alpha = 1;
  for (std::size_t y = 0; y < h; ++y) {
    const std::uint8_t* row = rgba->bytes() + y * rgba->bytesPerRow();
    for (std::size_t x = 0; x < w; ++x)
      for (unsigned c = 0; c < n; ++c) picture->comps[c].data[y * w + x] = row[x * 4 + c];
  }

  opj_cparameters_t parameters;
  opj_set_default_encoder_parameters(&parameters);
  parameters.tcp_numlayers = 1;
  // std::clamp lets NaN through, and it would then reach the encoder as a distortion target.
  quality = std::isnan(quality) ? 0 : std::clamp(quality, 0.0, 1.0);
  if (quality >= 1) {
    parameters.cp_disto_alloc = 1;
    parameters.tcp_rates[0] = 0;  // lossless, reversible transform
  } else {
    // A target fidelity rather than a size: 20 dB PSNR at quality 0 up to 60 dB just below 1.
    parameters.irreversible = 1;
    parameters.cp_fixed_quality = 1;
    // Quality 0.5 asks for 40 dB.
    parameters.tcp_distoratio[0] = float(20 + quality * 40);
  }
  // Fewer resolution levels for small images (each level halves the size).
  int levels = 1;
  while (levels < 6 && (w >> levels) >= 1 && (h >> levels) >= 1) ++levels;
  // A 16 by 16 image gets 5 levels (16, 8, 4, 2, 1) and a 100 by 3 image gets 2, because the
  // shorter side runs out first; the cap is 6.
  parameters.numresolution = levels;

  CodecPtr codec(opj_create_compress(OPJ_CODEC_JP2));
  if (!codec) return std::nullopt;
  silence(codec.get());
  if (!opj_setup_encoder(codec.get(), &parameters, picture.get())) return std::nullopt;
  // Declared before buffer and stream, so it outlives the callbacks that write into it.
  ns::Data out;
  Buffer buffer;
  buffer.output = &out;
  StreamPtr stream = makeStream(buffer, false);
  // The three calls must run in this order; the last one completes the file and flushes the
  // stream.
  if (!stream || !opj_start_compress(codec.get(), picture.get(), stream.get()) ||
      !opj_encode(codec.get(), stream.get()) || !opj_end_compress(codec.get(), stream.get()))
    return std::nullopt;
  stream.reset();
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace imageio
