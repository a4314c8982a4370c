// Decodes still and animated images from bytes that may arrive in pieces: sniffs the format, reads
// JPEG, PNG, GIF, BMP and ICO through the image sources, and animated PNG through its own chunk reader,
// composing frames on a canvas by their dispose and blend operations. Frames may be asked in any
// order from any thread. WebP is recognised, never decoded. Not a cache: callers keep frames they need.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "image/TQImageFrame.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Object.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageSource.h"

namespace cg {
class BitmapContext;
}
struct TQPNGInfo;

using TQImageFormat = std::uint64_t;
inline constexpr TQImageFormat TQImageFormatUnknown = 0;
inline constexpr TQImageFormat TQImageFormatJPEG = 1;
inline constexpr TQImageFormat TQImageFormatJPEG2000 = 2;
inline constexpr TQImageFormat TQImageFormatTIFF = 3;
inline constexpr TQImageFormat TQImageFormatBMP = 4;
inline constexpr TQImageFormat TQImageFormatICO = 5;
inline constexpr TQImageFormat TQImageFormatICNS = 6;
inline constexpr TQImageFormat TQImageFormatGIF = 7;
inline constexpr TQImageFormat TQImageFormatPNG = 8;
inline constexpr TQImageFormat TQImageFormatWebP = 9;
inline constexpr TQImageFormat TQImageFormatOther = 10;

// The format of encoded bytes by their first bytes (unknown below 16 bytes).
TQImageFormat ImageDetectType(const std::uint8_t* bytes, std::size_t size);
inline TQImageFormat ImageDetectType(const ns::Data& data) { return ImageDetectType(data.data(), data.size()); }
const cg::ColorSpacePtr& ImageDeviceRGBColorSpace();
// With decode: the image drawn into the display layout (premultiplied alpha first, or no alpha with the
// skipped byte first, 32-bit little-endian). Without: a copy of its pixel bytes in its own layout.
cg::BitmapPtr ImageCreateDecodedCopy(const cg::BitmapPtr& image, bool decode);

class TQImageDecoder : public ns::Object {
 public:
  using Ptr = std::shared_ptr<TQImageDecoder>;

  // nullptr for empty bytes or bytes in which no frame is found.
  static Ptr decoderWithData(const ns::Data& data, double scale);
  TQImageDecoder();  // the main screen's scale
  explicit TQImageDecoder(double scale);
  ~TQImageDecoder() override;
  std::string className() const override { return "TQImageDecoder"; }

  // All bytes so far. NO once finalized, for fewer bytes than before, when the format changed, or
  // when the frames would decode to more than cg::maxDecodedImageBytes() (the image then has none).
  bool updateData(const ns::Data& data, bool final);
  // nullptr out of range or when the frame cannot be decoded (yet).
  TQImageFrame::Ptr frameAtIndex(std::uint64_t index, bool decodeForDisplay);
  double frameDurationAtIndex(std::uint64_t index);
  std::optional<imageio::FrameProperties> framePropertiesAtIndex(std::uint64_t index);
  std::optional<imageio::ContainerProperties> imageProperties();

  ns::Data data() const;
  TQImageFormat type() const;
  double scale() const { return scale_; }
  std::uint64_t frameCount() const;
  std::uint64_t loopCount() const;
  std::uint64_t width() const;
  std::uint64_t height() const;
  bool isFinalized() const;

 private:
  struct Frame;
  bool updateDataLocked(const ns::Data& data, bool final);
  // False when the image was refused (see withinDecodedBytes).
  bool updateSource();
  bool updateSourceImageIO();
  bool updateSourceAPNG();
  bool withinDecodedBytes(std::uint64_t width, std::uint64_t height, std::uint64_t frames);
  TQImageFrame::Ptr frameAtIndexLocked(std::uint64_t index, bool decodeForDisplay);
  cg::BitmapPtr unblendedImage(const Frame& frame, bool extendToCanvas, bool* decoded);
  cg::BitmapPtr blendedImage(const Frame& frame);
  void replay(const Frame& frame);
  bool createCanvas();
  void drawFrame(const Frame& frame);
  static cg::Rect rectOf(const Frame& frame);

  mutable std::recursive_mutex lock_;
  mutable std::mutex framesLock_;
  bool sourceTypeDetected_ = false;
  imageio::ImageSource::Ptr source_;
  std::unique_ptr<TQPNGInfo> apngSource_;
  ui::ImageOrientation orientation_ = ui::ImageOrientation::Up;
  std::vector<std::shared_ptr<Frame>> frames_;
  bool needBlend_ = false;
  std::uint64_t blendFrameIndex_ = std::uint64_t(std::numeric_limits<std::int64_t>::max());
  std::unique_ptr<cg::BitmapContext> blendCanvas_;
  bool finalized_ = false;
  ns::Data data_;
  TQImageFormat type_ = TQImageFormatUnknown;
  double scale_ = 1;
  std::uint64_t frameCount_ = 0, loopCount_ = 0, width_ = 0, height_ = 0;
};
