/*
 * Collects images, encoded bytes and file locations with their durations and writes them as one
 * encoded picture. The add methods append to two parallel lists, so an entry and its duration
 * share an index. Encoding then takes one of two paths: the image destination writes stills and
 * GIF, while several images bound for PNG are encoded one by one and their chunks spliced into a
 * single animated file. Failure to encode comes back as an empty optional.
 */
#include "image/TQImageEncoder.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "image/TQImage.h"
#include "image/TQImageBitmapHelpers.h"
#include "image/TQPNGInfo.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImageSource.h"

namespace {

constexpr std::uint8_t kPNGSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// PNG stores integers with the highest byte first, so 258 is written as 0, 0, 1, 2.
void putU32(ns::Data& out, std::uint32_t v) {
  out.push_back(std::uint8_t(v >> 24));
  out.push_back(std::uint8_t(v >> 16));
  out.push_back(std::uint8_t(v >> 8));
  out.push_back(std::uint8_t(v));
}

void putU16(ns::Data& out, std::uint16_t v) {
  out.push_back(std::uint8_t(v >> 8));
  out.push_back(std::uint8_t(v));
}

// Length, type, data and the CRC-32 over type and data.
void putChunk(ns::Data& out, const char (&type)[5], const std::uint8_t* data, std::size_t length) {
  // The length counts the data alone. A frame control chunk with 26 bytes of data therefore takes
  // 38 bytes in the file.
  putU32(out, std::uint32_t(length));
  // Kept as an offset, not a pointer, because the inserts below may move the buffer.
  const std::size_t typeAt = out.size();
  // The array's fifth character is the terminator and is left out.
  out.insert(out.end(), type, type + 4);
  if (length) out.insert(out.end(), data, data + length);
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, out.data() + typeAt, uInt(4 + length));
  putU32(out, std::uint32_t(crc));
}

// Writes the control chunk that precedes a frame's pixels. Each frame sits at the top left and is
// cleared after showing, so a small frame that follows a larger one leaves no trace of it around
// the edges.
void putFcTL(ns::Data& out, std::uint32_t sequence, std::uint32_t width, std::uint32_t height,
             double duration) {
  ns::Data d;
  putU32(d, sequence);
  putU32(d, width);
  putU32(d, height);
  putU32(d, 0);  // x offset
  putU32(d, 0);  // y offset
  const auto [num, den] = TQImageEncoder::delayFraction(duration);
  putU16(d, num);
  putU16(d, den);
  d.push_back(1);  // dispose: background
  d.push_back(0);  // blend: source
  putChunk(out, "fcTL", d.data(), d.size());
}

// Anything that is not a file URL is taken whole as a path, which lets plain paths work.
std::string filePathOf(const ns::Url& url) {
  return url.isFileURL() ? url.path() : url.absoluteString();
}

}  // namespace

TQImageEncoder::TQImageEncoder() {
  ns::Exception::raise(
      "TQImageEncoder init error",
      "TQImageEncoder must be initialized with a type. Use 'initWithType:' instead.");
}

// The two JPEG types start slightly below full quality; every other type starts as lossless at 1.
TQImageEncoder::TQImageEncoder(Private, TQImageFormat type) : type_(type) {
  switch (type) {
    case TQImageFormatJPEG:
    case TQImageFormatJPEG2000:
      quality_ = 0.9;
      break;
    default:
      lossless_ = true;
      quality_ = 1;
      break;
  }
}

TQImageEncoder::Ptr TQImageEncoder::initWithType(TQImageFormat type) {
  char line[256];
  if (type == TQImageFormatWebP) {
    std::snprintf(line, sizeof line,
                  "[%s: %d] WebP is not available, check the documentation to see how to install "
                  "WebP component: "
                  "docs/architecture.md#images",
                  __func__, __LINE__);
    ns::log(line);
    return nullptr;
  }
  // Relies on the numeric order of the format constants: with WebP handled above, this refuses
  // Other and any number beyond it.
  if (type == TQImageFormatUnknown || type > TQImageFormatWebP) {
    std::snprintf(line, sizeof line, "[%s: %d] Unsupported image type:%d", __func__, __LINE__,
                  int(type));
    ns::log(line);
    return nullptr;
  }
  return std::make_shared<TQImageEncoder>(Private{}, type);
}

void TQImageEncoder::setQuality(double quality) {
  // NaN needs its own test because clamp would pass it through.
  quality_ = std::isnan(quality) ? 0 : std::clamp(quality, 0.0, 1.0);
}

// An image without a bitmap is dropped without notice. Nothing may be added to one list and not
// the other, or later durations would belong to the wrong entries.
void TQImageEncoder::addImage(const ui::ImagePtr& image, double duration) {
  if (!image || !image->CGImage()) return;
  images_.emplace_back(image);
  durations_.push_back(std::max(duration, 0.0));
}

void TQImageEncoder::addImageWithData(const ns::Data& data, double duration) {
  if (data.empty()) return;
  images_.emplace_back(data);
  durations_.push_back(std::max(duration, 0.0));
}

// Only the location is stored here. The file is read during encoding, so it has to stay in place
// until then.
void TQImageEncoder::addImageWithFile(const std::string& path, double duration) {
  if (path.empty()) return;
  auto url = ns::Url::URLWithString(path);
  if (!url) return;
  images_.emplace_back(*url);
  durations_.push_back(std::max(duration, 0.0));
}

// The range test covers the constants from JPEG to GIF. PNG qualifies only with a single image, as
// several of them go to encodeAPNG.
bool TQImageEncoder::imageIOAvailable() const {
  if (type_ >= TQImageFormatJPEG && type_ <= TQImageFormatGIF) return !images_.empty();
  return type_ == TQImageFormatPNG && images_.size() == 1;
}

std::optional<ns::Data> TQImageEncoder::encode() {
  if (images_.empty()) return std::nullopt;
  if (imageIOAvailable()) return encodeWithImageIO();
  if (type_ == TQImageFormatPNG) return encodeAPNG();
  return std::nullopt;
}

bool TQImageEncoder::encodeToFile(const std::string& path) {
  if (images_.empty() || path.empty()) return false;
  auto data = encode();
  // Stops before the write, so a failed encoding does not replace an existing file with an empty
  // one.
  if (!data || data->empty()) return false;
  return ns::FileManager::defaultManager().writeToFile(path, *data, true);
}

std::optional<ns::Data> TQImageEncoder::encodeWithImageIO() {
  const auto typeId = ImageTypeToUTType(type_);
  if (!typeId) return std::nullopt;
  const bool gif = type_ == TQImageFormatGIF;
  // Formats other than GIF take the first entry and ignore the rest.
  const std::size_t count = gif ? images_.size() : 1;
  auto destination = imageio::ImageDestination::createWithData(*typeId, count);
  if (!destination) return std::nullopt;
  // The stored count is unsigned and the property signed, so it is capped to keep a huge count
  // from turning negative.
  if (gif)
    destination->setProperties({std::int64_t(std::min<std::uint64_t>(loopCount_, INT64_MAX))});
  for (std::size_t i = 0; i < count; ++i) {
    imageio::ImageOptions options;
    // Frames of an animated GIF carry their delay and no quality; a GIF with one image is treated
    // like a still.
    if (gif && images_.size() > 1)
      options.gifDelayTime = durations_[i];
    else
      options.lossyCompressionQuality = quality_;
    const Entry& entry = images_[i];
    if (const auto* image = std::get_if<ui::ImagePtr>(&entry)) {
      cg::BitmapPtr bitmap = (*image)->CGImage();
      // No orientation is passed to the destination, so the pixels themselves are turned upright
      // first.
      if ((*image)->imageOrientation() != ui::ImageOrientation::Up)
        bitmap = ImageCreateCopyWithOrientation(bitmap, (*image)->imageOrientation(),
                                                bitmap->bitmapInfo());
      if (bitmap) destination->addImage(bitmap, options);
    } else {
      imageio::ImageSource::Ptr source;
      if (const auto* url = std::get_if<ns::Url>(&entry))
        source = imageio::ImageSource::createWithURL(filePathOf(*url));
      else
        source = imageio::ImageSource::createWithData(std::get<ns::Data>(entry));
      // Index 0 means that an entry which is itself animated contributes its first picture only.
      if (source) destination->addImageFromSource(*source, 0, options);
    }
  }
  if (!destination->finalize() || destination->data().empty()) return std::nullopt;
  return destination->data();
}

// Resolves any kind of entry to an upright bitmap, or null if it cannot be loaded. A turned image
// comes back in the display layout with alpha whatever the decoded argument says.
cg::BitmapPtr TQImageEncoder::newCGImageFromIndex(std::size_t index, bool decoded) const {
  if (index >= images_.size()) return nullptr;
  ui::ImagePtr image;
  const Entry& entry = images_[index];
  if (const auto* img = std::get_if<ui::ImagePtr>(&entry))
    image = *img;
  else if (const auto* url = std::get_if<ns::Url>(&entry))
    image = TQImage::imageWithContentsOfFile(filePathOf(*url));
  else
    image = TQImage::imageWithData(std::get<ns::Data>(entry));
  if (!image || !image->CGImage()) return nullptr;
  if (image->imageOrientation() != ui::ImageOrientation::Up)
    return ImageCreateCopyWithOrientation(image->CGImage(), image->imageOrientation(),
                                          cg::BitmapDisplayAlpha);
  return decoded ? ImageCreateDecodedCopy(image->CGImage(), true) : image->CGImage();
}

// Every frame goes through the same fixed PNG format (8-bit RGBA, not interlaced), so the frame
// data copied into fdAT chunks always matches the header written from frame 0.
std::optional<ns::Data> TQImageEncoder::encodeAPNG() {
  std::vector<cg::BitmapPtr> bitmaps;
  std::vector<ns::Data> pngs;
  std::size_t canvasW = 0, canvasH = 0;
  for (std::size_t i = 0; i < images_.size(); ++i) {
    cg::BitmapPtr bitmap = newCGImageFromIndex(i, true);
    // One unusable entry fails the whole animation, since skipping it would shift frames against
    // their durations.
    if (!bitmap || bitmap->width() == 0 || bitmap->height() == 0) return std::nullopt;
    auto png = imageio::encodePNGRGBA(bitmap);
    if (!png) return std::nullopt;
    // Width and height grow independently: frames of 100 x 40 and 60 x 80 need a canvas of 100 x
    // 80.
    canvasW = std::max(canvasW, bitmap->width());
    canvasH = std::max(canvasH, bitmap->height());
    bitmaps.push_back(std::move(bitmap));
    pngs.push_back(std::move(*png));
  }
  // The PNG header has 32 bits for each side.
  if (canvasW > std::numeric_limits<std::uint32_t>::max() ||
      canvasH > std::numeric_limits<std::uint32_t>::max())
    return std::nullopt;
  const cg::BitmapPtr& first = bitmaps.front();
  if (first->width() < canvasW || first->height() < canvasH) {
    // The default image sets the canvas size: widen frame 0 with its pixels at the top left.
    auto ctx = cg::BitmapContext::create(canvasW, canvasH, cg::BitmapDisplayAlpha);
    if (!ctx) return std::nullopt;
    // Drawing counts from the bottom, so a first frame 40 high on a canvas of 80 is placed at y
    // 40.
    ctx->drawImage(cg::RectMake(0, double(canvasH - first->height()), double(first->width()),
                                double(first->height())),
                   first);
    auto png = imageio::encodePNGRGBA(ctx->makeImage());
    if (!png) return std::nullopt;
    pngs.front() = std::move(*png);
  }
  const auto info = TQPNGInfo::create(pngs.front().data(), pngs.front().size());
  if (!info) return std::nullopt;

  ns::Data out(kPNGSignature, kPNGSignature + 8);
  // Control and data chunks share one counter, which must rise without gaps in file order. Three
  // frames with one IDAT each give fcTL 0, fcTL 1, fdAT 2, fcTL 3, fdAT 4.
  std::uint32_t sequence = 0;
  bool animationWritten = false, framesWritten = false, previousWasIDAT = false;
  const std::uint32_t frameCount = std::uint32_t(std::min<std::size_t>(pngs.size(), UINT32_MAX));
  for (const TQPNGChunk& chunk : info->chunks) {
    const bool isIDAT = chunk.fourcc == TQFourCC("IDAT");
    // The animation header and the first frame's control chunk have to come before the first IDAT.
    // Frame 0 itself stays in IDAT, so a reader that knows nothing of animation still shows it.
    if (isIDAT && !animationWritten) {
      ns::Data actl;
      putU32(actl, frameCount);
      putU32(actl, std::uint32_t(std::min<std::uint64_t>(loopCount_, UINT32_MAX)));
      putChunk(out, "acTL", actl.data(), actl.size());
      putFcTL(out, sequence++, info->width, info->height, durations_.front());
      animationWritten = true;
    }
    // Reached at the first chunk after the run of IDATs, normally IEND. All remaining frames are
    // inserted here, ahead of that chunk.
    if (!isIDAT && previousWasIDAT && !framesWritten) {
      framesWritten = true;
      for (std::size_t i = 1; i < pngs.size(); ++i) {
        const ns::Data& png = pngs[i];
        const auto frameInfo = TQPNGInfo::create(png.data(), png.size());
        if (!frameInfo) return std::nullopt;
        putFcTL(out, sequence++, frameInfo->width, frameInfo->height, durations_[i]);
        for (const TQPNGChunk& c : frameInfo->chunks) {
          if (c.fourcc != TQFourCC("IDAT")) continue;
          ns::Data fdat;
          putU32(fdat, sequence++);
          // Skips the chunk's length and type, 4 bytes each. The data goes behind a new sequence
          // number, and putChunk computes a fresh checksum for it.
          const std::uint8_t* data = png.data() + c.offset + 8;
          fdat.insert(fdat.end(), data, data + c.length);
          putChunk(out, "fdAT", fdat.data(), fdat.size());
        }
      }
    }
    previousWasIDAT = isIDAT;
    const std::uint8_t* whole = pngs.front().data() + chunk.offset;
    // The 12 extra bytes are length, type and checksum. The chunk is copied unchanged, so its
    // checksum still holds.
    out.insert(out.end(), whole, whole + chunk.length + 12);
  }
  // Catches a chunk list without any IDAT, or one that ends with IDAT and so gave no place for the
  // other frames.
  if (!animationWritten || (pngs.size() > 1 && !framesWritten)) return std::nullopt;
  return out;
}

// A null image is not added, so encode finds an empty list and returns nothing.
std::optional<ns::Data> TQImageEncoder::encodeImage(const ui::ImagePtr& image, TQImageFormat type,
                                                    double quality) {
  auto encoder = initWithType(type);
  if (!encoder) return std::nullopt;
  encoder->setQuality(quality);
  encoder->addImage(image, 0);
  return encoder->encode();
}

std::optional<ns::Data> TQImageEncoder::encodeImageWithDecoder(const TQImageDecoder::Ptr& decoder,
                                                               TQImageFormat type, double quality) {
  if (!decoder || decoder->frameCount() == 0) return std::nullopt;
  auto encoder = initWithType(type);
  if (!encoder) return std::nullopt;
  encoder->setQuality(quality);
  // Asking in index order lets the decoder build each composed frame on the one before. Frames go
  // through PNG, which loses no pixels, and one that cannot be decoded is left out along with its
  // duration.
  for (std::uint64_t i = 0; i < decoder->frameCount(); ++i) {
    auto frame = decoder->frameAtIndex(i, true);
    if (!frame || !frame->image || !frame->image->CGImage()) continue;
    auto png = imageio::encodePNG(frame->image->CGImage());
    if (png) encoder->addImageWithData(*png, decoder->frameDurationAtIndex(i));
  }
  return encoder->encode();
}

// Expresses seconds as a fraction whose parts both stay within 255. Durations of 255 or more are
// capped, and those of 1/255 or less, zero and NaN included, become 1/255.
std::pair<std::uint16_t, std::uint16_t> TQImageEncoder::delayFraction(double duration) {
  if (duration >= 255) return {255, 1};
  if (!(duration > 1.0 / 255)) return {1, 255};
  // Continued-fraction convergents p/q, from 0/1 and 1/0, while both stay within 255.
  std::uint64_t p0 = 0, q0 = 1, p1 = 1, q1 = 0;
  std::optional<std::pair<std::uint16_t, std::uint16_t>> best;
  double x = duration;
  for (int term = 0; term < 8; ++term) {
    const double a = std::floor(x);
    if (a > 255) break;
    // Each step refines the previous fraction. For 0.75 the terms 0, 1 and 3 give 0/1, 1/1 and
    // 3/4, where the remainder vanishes and the loop ends.
    const std::uint64_t p = std::uint64_t(a) * p1 + p0, q = std::uint64_t(a) * q1 + q0;
    // When a part outgrows the limit, the last fraction that fitted is kept.
    if (p > 255 || q > 255) break;
    best = {std::uint16_t(p), std::uint16_t(q)};
    const double rest = x - a;
    // A remainder this small is close enough, and stopping also avoids dividing by a value near
    // zero.
    if (rest < 0.5 / 255) break;
    x = 1 / rest;
    p0 = p1;
    q0 = q1;
    p1 = p;
    q1 = q;
  }
  if (!best) return {1, 100};
  return *best;
}
