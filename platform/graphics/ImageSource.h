// Image sources: read encoded bytes (complete, or growing as they arrive) and hand out the images
// they hold as bitmaps, with their properties. PNG, JPEG (progressive and EXIF orientation), GIF
// (frames composited at canvas size), BMP, ICO, TIFF (every page), JPEG 2000 and ICNS (every icon)
// are decoded; WebP is recognised and refused. Partial PNG, JPEG and GIF data gives full-size
// images whose undecoded pixels are transparent; TIFF and JPEG 2000 decode once their last byte has
// arrived. Thread-safe. Animated PNG chunks are not read here (the image decoder has its own
// reader).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/graphics/Bitmap.h"

namespace imageio {

// Type identifiers.
inline constexpr const char* kTypeJPEG = "public.jpeg";
inline constexpr const char* kTypeJPEG2000 = "public.jpeg-2000";
inline constexpr const char* kTypeTIFF = "public.tiff";
inline constexpr const char* kTypeBMP = "com.microsoft.bmp";
inline constexpr const char* kTypeICO = "com.microsoft.ico";
inline constexpr const char* kTypeICNS = "com.apple.icns";
inline constexpr const char* kTypeGIF = "com.compuserve.gif";
inline constexpr const char* kTypePNG = "public.png";
inline constexpr const char* kTypeWebP = "org.webmproject.webp";

// The type identifier of encoded bytes by their first bytes; empty when unknown.
std::string typeOfData(const std::uint8_t* bytes, std::size_t size);

// Colour models of the stored pixels (every image is handed out in device RGB whatever it was).
inline constexpr const char* kColorModelRGB = "RGB";
inline constexpr const char* kColorModelGray = "Gray";
inline constexpr const char* kColorModelCMYK = "CMYK";

struct FrameProperties {
  std::size_t pixelWidth = 0;
  std::size_t pixelHeight = 0;
  bool hasAlpha = false;
  std::optional<int> orientation;  // EXIF 1..8
  std::optional<double> gifDelayTime;
  std::optional<double> gifUnclampedDelayTime;
  std::optional<bool> jfifIsProgressive;
  std::optional<int> pngInterlaceType;
  std::optional<std::string> colorModel;  // JPEG only
};

struct ContainerProperties {
  std::string type;
  std::size_t count = 0;
  std::optional<std::int64_t> gifLoopCount;  // only when the file says how often to loop
};

enum class SourceStatus { Unknown, ReadingHeader, Incomplete, Complete, InvalidData, UnsupportedType };

namespace detail {
class Reader;
}

class ImageSource {
 public:
  using Ptr = std::shared_ptr<ImageSource>;
  // nullptr for empty bytes.
  static Ptr createWithData(ns::Data data);
  static Ptr createWithURL(const std::string& path);
  static Ptr createIncremental();
  ~ImageSource();

  // The bytes received so far (each call passes all of them) and whether they are complete.
  void updateData(const ns::Data& data, bool final);

  std::string type();
  SourceStatus status();
  std::size_t count();
  // nullptr out of range or when nothing can be decoded yet.
  cg::BitmapPtr createImageAtIndex(std::size_t index, bool shouldCache = true);
  // The image with its colours as the file stores them (a PNG's alpha is not premultiplied in),
  // for writing it out again without loss. Not cached.
  cg::BitmapPtr createStraightImageAtIndex(std::size_t index);
  std::optional<FrameProperties> propertiesAtIndex(std::size_t index);
  ContainerProperties properties();

 private:
  ImageSource();
  void ensureReader();
  std::mutex mutex_;
  ns::Data data_;
  bool final_ = false;
  std::string type_;
  std::unique_ptr<detail::Reader> reader_;
  std::vector<cg::BitmapPtr> cache_;
};

}  // namespace imageio
