// An image made from encoded bytes through the image decoder: it shows the first frame, decoded for
// display, and when the bytes hold several frames it keeps the decoder so that a player can ask for
// any frame (optionally all preloaded). Found by name in the main bundle with the screen's scale, read
// from files (scale from an "@Nx" name) or made from bytes. Not a cache of frames beyond preloading.
#pragma once

#include <memory>
#include <mutex>
#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "image/TQAnimatedImage.h"
#include "image/TQImageDecoder.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/uikit/Image.h"

class TQImage : public ui::Image, public TQAnimatedImage, public ns::Coding {
 public:
  using Ptr = std::shared_ptr<TQImage>;

  static Ptr imageNamed(const std::string& name);
  static Ptr imageWithContentsOfFile(const std::string& path);
  static Ptr imageWithData(const ns::Data& data);  // scale 1
  // A scale of 0 or less takes the main screen's. nullptr for empty or undecodable bytes.
  static Ptr imageWithData(const ns::Data& data, double scale);
  static Ptr initWithCoder(ns::KeyedUnarchiver& coder);
  void encodeWithCoder(ns::KeyedArchiver& coder) const override;
  std::string className() const override { return "TQImage"; }

  // The scales `imageNamed` tries, in order, for a screen of this scale.
  static std::vector<double> scalesForScreenScale(double screenScale);
  // The scale an "@Nx" ending before the extension names (1 without one).
  static double scaleFromPath(const std::string& path);

  std::uint64_t animatedImageFrameCount() const override;
  std::uint64_t animatedImageLoopCount() const override;
  std::uint64_t animatedImageBytesPerFrame() const override { return bytesPerFrame_; }
  ui::ImagePtr animatedImageFrameAtIndex(std::uint64_t index) override;
  double animatedImageDurationAtIndex(std::uint64_t index) const override;

  bool preloadAllAnimatedImageFrames() const;
  void setPreloadAllAnimatedImageFrames(bool preload);
  TQImageFormat animatedImageType() const { return animatedImageType_; }
  std::uint64_t animatedImageMemorySize() const { return animatedImageMemorySize_; }
  // The encoded bytes of a multi-frame image; nullopt for a single frame.
  std::optional<ns::Data> animatedImageData() const;

  TQImage() : ui::Image(cg::SizeZero, 1) {}

 private:
  TQImageDecoder::Ptr decoder_;
  mutable std::mutex preloadedLock_;
  std::optional<std::vector<ui::ImagePtr>> preloadedFrames_;  // nullptr marks a frame that failed
  std::atomic<bool> preload_{false};
  std::uint64_t bytesPerFrame_ = 0;
  std::uint64_t animatedImageMemorySize_ = 0;
  TQImageFormat animatedImageType_ = TQImageFormatUnknown;
};
