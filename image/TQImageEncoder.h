// Turns one or more images (platform images, image files or encoded bytes) into encoded bytes or a
// file: still images, animated GIF with frame delays and a loop count, and animated PNG through its
// own chunk writer. Not a decoder, and not thread-safe: one encoder is filled and encoded by one
// caller.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "image/TQImageDecoder.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Url.h"
#include "platform/uikit/Image.h"

class TQImageEncoder : public ns::Object {
 public:
  using Ptr = std::shared_ptr<TQImageEncoder>;

  // Raises "TQImageEncoder init error": an encoder needs a type.
  TQImageEncoder();
  // nullptr (and a log line) for WebP, unknown or other formats.
  static Ptr initWithType(TQImageFormat type);
  std::string className() const override { return "TQImageEncoder"; }

  TQImageFormat type() const { return type_; }
  std::uint64_t loopCount() const { return loopCount_; }
  void setLoopCount(std::uint64_t loopCount) { loopCount_ = loopCount; }
  bool lossless() const { return lossless_; }
  void setLossless(bool lossless) { lossless_ = lossless; }
  double quality() const { return quality_; }
  void setQuality(double quality);  // clamped to 0...1

  // Negative durations count as 0. An image without pixels, empty bytes or an empty or unparsable
  // path is ignored.
  void addImage(const ui::ImagePtr& image, double duration);
  void addImageWithData(const ns::Data& data, double duration);
  void addImageWithFile(const std::string& path, double duration);

  // nullopt without images or when encoding fails.
  std::optional<ns::Data> encode();
  // Writes atomically: on failure no file, not even a partial one, is left at `path`.
  bool encodeToFile(const std::string& path);

  static std::optional<ns::Data> encodeImage(const ui::ImagePtr& image, TQImageFormat type,
                                             double quality);
  // Every frame of the decoder, with its duration.
  static std::optional<ns::Data> encodeImageWithDecoder(const TQImageDecoder::Ptr& decoder,
                                                        TQImageFormat type, double quality);

  // A frame delay in seconds as the 16-bit fraction animated PNG stores (numerator, denominator).
  static std::pair<std::uint16_t, std::uint16_t> delayFraction(double duration);

 private:
  struct Private {};

 public:
  TQImageEncoder(Private, TQImageFormat type);

 private:
  using Entry = std::variant<ui::ImagePtr, ns::Url, ns::Data>;
  bool imageIOAvailable() const;
  std::optional<ns::Data> encodeWithImageIO();
  std::optional<ns::Data> encodeAPNG();
  cg::BitmapPtr newCGImageFromIndex(std::size_t index, bool decoded) const;

  TQImageFormat type_ = TQImageFormatUnknown;
  std::vector<Entry> images_;
  std::vector<double> durations_;
  std::uint64_t loopCount_ = 0;
  bool lossless_ = false;
  double quality_ = 1;
};
