// An animation made of separate image files or encoded blobs, one per frame, with a duration each;
// the image itself is the decoded first frame and later frames are read and decoded on demand.
// Not a cache: a player keeps the frames it wants.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/TQAnimatedImage.h"
#include "platform/foundation/Data.h"
#include "platform/uikit/Image.h"

class TQFrameImage : public ui::Image, public TQAnimatedImage {
 public:
  using Ptr = std::shared_ptr<TQFrameImage>;
  // nullptr for an empty list, lists of different lengths, or a first frame that cannot be decoded.
  static Ptr initWithImagePaths(const std::vector<std::string>& paths, double oneFrameDuration,
                                std::uint64_t loopCount);
  static Ptr initWithImagePaths(const std::vector<std::string>& paths,
                                const std::vector<double>& frameDurations, std::uint64_t loopCount);
  static Ptr initWithImageDataArray(const std::vector<ns::Data>& datas, double oneFrameDuration,
                                    std::uint64_t loopCount);
  static Ptr initWithImageDataArray(const std::vector<ns::Data>& datas,
                                    const std::vector<double>& frameDurations,
                                    std::uint64_t loopCount);
  std::string className() const override { return "TQFrameImage"; }

  std::uint64_t animatedImageFrameCount() const override;
  std::uint64_t animatedImageLoopCount() const override { return loopCount_; }
  std::uint64_t animatedImageBytesPerFrame() const override { return oneFrameBytes_; }
  ui::ImagePtr animatedImageFrameAtIndex(std::uint64_t index) override;
  double animatedImageDurationAtIndex(std::uint64_t index) const override;

  TQFrameImage() : ui::Image(cg::SizeZero, 1) {}

 private:
  bool becomeFirstFrame(const ui::ImagePtr& decoded, double scale);

  std::vector<std::string> imagePaths_;
  std::vector<ns::Data> imageDatas_;
  std::vector<double> frameDurations_;
  std::uint64_t loopCount_ = 0;
  std::uint64_t oneFrameBytes_ = 0;
};
