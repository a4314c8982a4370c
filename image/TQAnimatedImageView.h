// An image view that plays animated images frame by frame on a display link, decoding the frames
// ahead on a one-at-a-time queue into a frame buffer bounded by the device's memory. Plain images
// and image lists behave as in the base view. Not a decoder: frames come from the image itself.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "image/TQAnimatedImage.h"
#include "platform/foundation/DisplayLink.h"
#include "platform/foundation/KeyValueObserving.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/uikit/ImageView.h"

// "currentAnimatedImageIndex" is observable; its notices are sent only when the index changes.
// Archived: its run-loop mode, auto-play flag and those of its two images that can archive
// themselves (TQImage).
class TQAnimatedImageView : public ui::ImageView, public ns::KeyValueObservable, public ns::Coding {
 public:
  using Ptr = std::shared_ptr<TQAnimatedImageView>;

  TQAnimatedImageView() : TQAnimatedImageView(cg::RectZero) {}
  explicit TQAnimatedImageView(cg::Rect frame) : ui::ImageView(frame) {}
  ~TQAnimatedImageView() override;
  static Ptr initWithImage(const ui::ImagePtr& image);
  static Ptr initWithImage(const ui::ImagePtr& image, const ui::ImagePtr& highlightedImage);
  std::string className() const override { return "TQAnimatedImageView"; }
  void encodeWithCoder(ns::KeyedArchiver& coder) const override;
  static Ptr initWithCoder(ns::KeyedUnarchiver& coder);

  void setImage(const ui::ImagePtr& image) override;
  void setHighlightedImage(const ui::ImagePtr& image) override;
  void setAnimationImages(std::vector<ui::ImagePtr> images) override;
  const std::vector<ui::ImagePtr>& highlightedAnimationImages() const {
    return highlightedAnimationImages_;
  }
  void setHighlightedAnimationImages(std::vector<ui::ImagePtr> images);
  void setHighlighted(bool highlighted) override;
  void startAnimating() override;
  void stopAnimating() override;
  bool isAnimating() const override { return currentIsPlayingAnimation_; }

  bool autoPlayAnimatedImage() const { return autoPlayAnimatedImage_; }
  void setAutoPlayAnimatedImage(bool autoPlay) { autoPlayAnimatedImage_ = autoPlay; }
  std::uint64_t currentAnimatedImageIndex() const { return curIndex_; }
  void setCurrentAnimatedImageIndex(std::uint64_t index);
  const std::string& runloopMode() const { return runloopMode_; }
  void setRunloopMode(const std::string& mode);
  std::uint64_t maxBufferSize() const { return maxBufferSize_; }
  void setMaxBufferSize(std::uint64_t bytes) { maxBufferSize_ = bytes; }

  // Puts the current frame's pixels into the layer.
  void displayLayer();

  void didMoveToWindow() override;
  void didMoveToSuperview() override;

  // The frame limit for frames of `bytesPerFrame` bytes (0 counts as 1024) with this much
  // physical and free memory (free < 0: unknown), capped by `maxBufferSize` bytes when non-zero.
  static std::uint64_t maxBufferCountFor(std::uint64_t bytesPerFrame, double physicalMemory,
                                         double freeMemory, std::uint64_t maxBufferSize);
  // What tests look at.
  std::uint64_t maxBufferCount() const { return maxBufferCount_; }
  std::int64_t incrBufferCount() const { return incrBufferCount_; }
  std::size_t bufferedFrameCount() const;
  const ns::OperationQueuePtr& requestQueue() const { return requestQueue_; }
  bool isDisplayLinkPaused() const { return !link_ || link_->isPaused(); }

 private:
  class FetchOperation;
  enum Type { None = 0, Image = 1, HighlightedImage = 2, Images = 3, HighlightedImages = 4 };

  void setImageWithType(const std::shared_ptr<void>& value, Type type);
  Type currentImageType() const;
  void imageChanged();
  void resetAnimated();
  void calcMaxBufferCount();
  void step(ns::DisplayLink& link);
  void setContentsRect(cg::Rect rect, const ui::ImagePtr& image);
  void didReceiveMemoryWarning();
  void didEnterBackground();
  void trimBuffer();
  void applyAutoPlay();
  void setCurIndex(std::uint64_t index) {
    const std::uint64_t old = curIndex_.exchange(index);
    if (old != index)
      announceChange("currentAnimatedImageIndex", ns::Value(static_cast<unsigned long long>(old)),
                     ns::Value(static_cast<unsigned long long>(index)));
  }
  void setCurAnimatedImage(ui::ImagePtr image);

  std::vector<ui::ImagePtr> highlightedAnimationImages_;
  // Written on the main thread under lock_; a fetch regrowing the buffer reads it under lock_.
  ui::ImagePtr curAnimatedImage_;
  mutable std::mutex lock_;                       // guards buffer_ and writes of curAnimatedImage_
  std::map<std::uint64_t, ui::ImagePtr> buffer_;  // nullptr: a frame that could not be made
  ns::OperationQueuePtr requestQueue_;
  std::shared_ptr<ns::DisplayLink> link_;
  bool observing_ = false;
  double time_ = 0;
  ui::ImagePtr curFrame_;
  std::atomic<std::uint64_t> curIndex_{0};
  std::atomic<std::uint64_t> totalFrameCount_{1};
  bool loopEnd_ = false;
  std::uint64_t curLoop_ = 0;
  std::uint64_t totalLoop_ = 0;
  bool bufferMiss_ = false;
  std::atomic<std::uint64_t> maxBufferCount_{0};
  std::atomic<std::int64_t> incrBufferCount_{0};
  cg::Rect curContentsRect_{0, 0, 1, 1};
  bool curImageHasContentsRect_ = false;
  bool autoPlayAnimatedImage_ = true;
  bool currentIsPlayingAnimation_ = false;
  std::string runloopMode_ = "kCFRunLoopCommonModes";
  std::atomic<std::uint64_t> maxBufferSize_{0};
};
