// Image destinations: encode bitmaps into PNG, JPEG and JPEG 2000 (with a quality), GIF (several
// frames with delays and a loop count), TIFF (several pages), BMP, ICO and ICNS (several icons)
// bytes. WebP is refused. Not thread-safe.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/graphics/Bitmap.h"

namespace imageio {

class ImageSource;

struct DestinationProperties {
  std::optional<std::int64_t> gifLoopCount;
};

struct ImageOptions {
  std::optional<double> lossyCompressionQuality;  // 0..1, JPEG and JPEG 2000 (1: lossless)
  std::optional<double> gifDelayTime;             // seconds
};

class ImageDestination {
 public:
  using Ptr = std::shared_ptr<ImageDestination>;
  // nullptr for a type that cannot be written or a count of 0.
  static Ptr createWithData(const std::string& type, std::size_t count);
  static bool canWrite(const std::string& type);

  void setProperties(const DestinationProperties& properties) { properties_ = properties; }
  // Images beyond the count given at creation are ignored.
  void addImage(const cg::BitmapPtr& image, const ImageOptions& options = {});
  void addImageFromSource(ImageSource& source, std::size_t index, const ImageOptions& options = {});
  // Encodes what was added; false when nothing was added or encoding failed.
  bool finalize();
  const ns::Data& data() const { return data_; }

 private:
  ImageDestination() = default;
  std::string type_;
  std::size_t count_ = 0;
  DestinationProperties properties_;
  std::vector<std::pair<cg::BitmapPtr, ImageOptions>> images_;
  ns::Data data_;
  bool finalized_ = false;
};

// Single images (used by the destination and directly by callers that need nothing else).
std::optional<ns::Data> encodePNG(const cg::BitmapPtr& image);
// Always 8-bit straight RGBA, non-interlaced, whatever the pixels: for writers that must give every
// image the same format.
std::optional<ns::Data> encodePNGRGBA(const cg::BitmapPtr& image);
std::optional<ns::Data> encodeJPEG(const cg::BitmapPtr& image, double quality);
std::optional<ns::Data> encodeJPEG2000(const cg::BitmapPtr& image, double quality);
std::optional<ns::Data> encodeTIFF(const std::vector<cg::BitmapPtr>& images);
std::optional<ns::Data> encodeBMP(const cg::BitmapPtr& image);
// Sides up to 256.
std::optional<ns::Data> encodeICO(const std::vector<cg::BitmapPtr>& images);
// Square icons of the family's sides (16, 32, 64, 128, 256, 512, 1024).
std::optional<ns::Data> encodeICNS(const std::vector<cg::BitmapPtr>& images);
std::optional<ns::Data> encodeGIF(const std::vector<cg::BitmapPtr>& frames, const std::vector<double>& delays,
                                  std::optional<std::int64_t> loopCount);

}  // namespace imageio
