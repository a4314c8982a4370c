/*
 * Plays multi-frame images by stepping through their frames on a display link and putting each
 * frame's bitmap into the layer. The image setters go through setImageWithType to imageChanged,
 * which picks the image that counts now, resets playback and sizes the frame buffer. On a tick,
 * step shows the next frame once it is in buffer_ and, when the queue is idle, adds a
 * FetchOperation that decodes further frames. buffer_ is shared between the two under lock_, and
 * the counters they share are atomic. The queue and link are made by the first resetAnimated, so
 * code that may run earlier tests for them.
 */
#include "image/TQAnimatedImageView.h"

#include <unistd.h>

#include <algorithm>
#include <random>
#include <utility>

#include "image/UIImage+TQImageCoder.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Layer.h"

namespace {

// Null for a null image or one without the interface. The result is borrowed, so the caller must
// hold the ImagePtr while using it.
TQAnimatedImage* asAnimated(const ui::ImagePtr& image) {
  return dynamic_cast<TQAnimatedImage*>(image.get());
}

// The engine is shared by the fetch queues of different views, hence the mutex around each draw.
std::uint32_t randomNumber() {
  static std::mutex lock;
  static std::mt19937 engine{std::random_device{}()};
  std::lock_guard guard(lock);
  return std::uint32_t(engine());
}

// Converts a rectangle in image units to fractions of the image, clipped to the unit square. For a
// 200 x 100 image, {50, 0, 100, 100} becomes {0.25, 0, 0.5, 1}. A missing or nearly sizeless
// image, or a rectangle wholly outside it, gives the full image.
cg::Rect unitContentsRect(cg::Rect rect, const ui::ImagePtr& image) {
  const cg::Rect unit{0, 0, 1, 1};
  if (!image) return unit;
  cg::Size size = image->size();
  if (size.width <= 0.01 || size.height <= 0.01) return unit;
  cg::Rect r{rect.origin.x / size.width, rect.origin.y / size.height, rect.size.width / size.width,
             rect.size.height / size.height};
  double x0 = std::max(r.origin.x, 0.0), y0 = std::max(r.origin.y, 0.0);
  double x1 = std::min(r.origin.x + r.size.width, 1.0),
         y1 = std::min(r.origin.y + r.size.height, 1.0);
  // Written as negated comparisons so that a NaN edge also ends in the full rectangle.
  if (!(x1 > x0) || !(y1 > y0)) return unit;
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

// Decodes the next frames into the view's buffer, more of them per run as the buffer grows.
class TQAnimatedImageView::FetchOperation : public ns::Operation {
 public:
  // The view is held weakly so a waiting fetch does not keep it alive; the image is held strongly
  // so its frames stay available if the view changes image.
  FetchOperation(std::weak_ptr<TQAnimatedImageView> view, std::uint64_t nextIndex,
                 ui::ImagePtr curImage)
      : view_(std::move(view)), nextIndex_(nextIndex), curImage_(std::move(curImage)) {}

  void main() override {
    auto view = view_.lock();
    if (!view || isCancelled()) return;
    auto* animated = asAnimated(curImage_);
    if (!animated) return;
    // Each run raises the count by one, so successive runs cover 1, 2, 3 frames and so on up to
    // the maximum. After a memory warning the count starts negative, and the limit is measured
    // anew when it climbs back to 0.
    std::int64_t incr = ++view->incrBufferCount_;
    if (incr == 0) view->calcMaxBufferCount();
    std::int64_t max = std::int64_t(view->maxBufferCount_.load());
    if (incr > max) {
      view->incrBufferCount_ = max;
      incr = max;
    }
    // While the count is negative a run still covers one frame, so playback goes on with a minimal
    // buffer.
    std::uint64_t n = std::uint64_t(std::max<std::int64_t>(incr, 1));
    std::uint64_t total = animated->animatedImageFrameCount();
    std::uint64_t index = nextIndex_;
    view.reset();  // held only while working on a frame
    for (std::uint64_t i = 0; i < n && total > 0; ++i, ++index) {
      // Wraps to the start: with 10 frames, a start at 8 and a run of 4, the frames visited are 8,
      // 9, 0 and 1.
      if (index >= total) index = 0;
      if (isCancelled()) break;
      auto strong = view_.lock();
      if (!strong) break;
      bool missing;
      {
        std::lock_guard guard(strong->lock_);
        missing = strong->buffer_.find(index) == strong->buffer_.end();
      }
      // A frame already buffered still uses up one of the run's n places.
      if (!missing) continue;
      // Decoding happens without the lock, so step on the main thread does not wait for it.
      ui::ImagePtr frame = animated->animatedImageFrameAtIndex(index);
      if (frame) frame = TQImageCoder::TQ_imageByDecoded(frame);
      // Asked again because decoding takes time: a cancel meanwhile can mean that the buffer was
      // emptied for another image or index.
      if (isCancelled()) break;
      std::lock_guard guard(strong->lock_);
      // A failed frame is stored as null on purpose: step finds the entry and moves on instead of
      // waiting for it.
      strong->buffer_[index] = frame;
    }
  }

 private:
  std::weak_ptr<TQAnimatedImageView> view_;
  std::uint64_t nextIndex_;
  ui::ImagePtr curImage_;
};

TQAnimatedImageView::~TQAnimatedImageView() {
  // A view that never showed an animated image has no queue, link or observers, hence the tests.
  if (requestQueue_) requestQueue_->cancelAllOperations();
  if (observing_) ns::NotificationCenter::defaultCenter()->removeObserver(this);
  if (link_) link_->invalidate();
}

TQAnimatedImageView::Ptr TQAnimatedImageView::initWithImage(const ui::ImagePtr& image) {
  cg::Size size = image ? image->size() : cg::Size{0, 0};
  auto view = std::make_shared<TQAnimatedImageView>(cg::Rect{0, 0, size.width, size.height});
  // Set after make_shared, not in a constructor, because an animated image leads to resetAnimated,
  // which needs a shared pointer to the view.
  view->setImage(image);
  return view;
}

TQAnimatedImageView::Ptr TQAnimatedImageView::initWithImage(const ui::ImagePtr& image,
                                                            const ui::ImagePtr& highlightedImage) {
  // The highlighted image decides the size only when there is no normal one.
  const auto& sized = image ? image : highlightedImage;
  cg::Size size = sized ? sized->size() : cg::Size{0, 0};
  auto view = std::make_shared<TQAnimatedImageView>(cg::Rect{0, 0, size.width, size.height});
  view->setImage(image);
  view->setHighlightedImage(highlightedImage);
  return view;
}

void TQAnimatedImageView::setImage(const ui::ImagePtr& value) {
  // Compares pointers: setting the image already shown leaves its playback undisturbed.
  if (image() == value) return;
  setImageWithType(value, Image);
}

void TQAnimatedImageView::setHighlightedImage(const ui::ImagePtr& value) {
  if (highlightedImage() == value) return;
  setImageWithType(value, HighlightedImage);
}

void TQAnimatedImageView::setAnimationImages(std::vector<ui::ImagePtr> images) {
  if (animationImages() == images) return;
  setImageWithType(std::make_shared<std::vector<ui::ImagePtr>>(std::move(images)), Images);
}

void TQAnimatedImageView::setHighlightedAnimationImages(std::vector<ui::ImagePtr> images) {
  if (highlightedAnimationImages_ == images) return;
  setImageWithType(std::make_shared<std::vector<ui::ImagePtr>>(std::move(images)),
                   HighlightedImages);
}

void TQAnimatedImageView::setHighlighted(bool highlighted) {
  ui::ImageView::setHighlighted(highlighted);
  // The other state may show another image, so the frames and position of the current one are
  // dropped before imageChanged chooses again.
  if (link_) resetAnimated();
  imageChanged();
}

// The type tells what the untyped pointer refers to, so the two must match. Playback is stopped
// and the old frame dropped before the new value is stored; imageChanged comes last because it
// reads the stored values.
void TQAnimatedImageView::setImageWithType(const std::shared_ptr<void>& value, Type type) {
  stopAnimating();
  if (link_) resetAnimated();
  curFrame_.reset();
  switch (type) {
    case Image:
      ui::ImageView::setImage(std::static_pointer_cast<ui::Image>(value));
      break;
    case HighlightedImage:
      ui::ImageView::setHighlightedImage(std::static_pointer_cast<ui::Image>(value));
      break;
    case Images:
      ui::ImageView::setAnimationImages(
          *std::static_pointer_cast<std::vector<ui::ImagePtr>>(value));
      break;
    case HighlightedImages:
      highlightedAnimationImages_ = *std::static_pointer_cast<std::vector<ui::ImagePtr>>(value);
      break;
    case None:
      break;
  }
  imageChanged();
}

// A list wins over a single image, and highlighted content over normal. A highlighted view with no
// highlighted content falls back to the normal list or image.
TQAnimatedImageView::Type TQAnimatedImageView::currentImageType() const {
  if (isHighlighted()) {
    if (!highlightedAnimationImages_.empty()) return HighlightedImages;
    if (highlightedImage()) return HighlightedImage;
  }
  if (!animationImages().empty()) return Images;
  if (image()) return Image;
  return None;
}

void TQAnimatedImageView::imageChanged() {
  Type type = currentImageType();
  ui::ImagePtr newImage;
  if (type == Image) newImage = image();
  if (type == HighlightedImage) newImage = highlightedImage();
  auto* animated = asAnimated(newImage);
  bool isAnimated = animated && animated->animatedImageFrameCount() > 1;
  std::optional<cg::Rect> rect =
      isAnimated ? animated->animatedImageContentsRectAtIndex(0) : std::nullopt;
  if (rect) {
    curImageHasContentsRect_ = true;
    setContentsRect(*rect, newImage);
  } else {
    // Restored only if an earlier animated image set the rectangle, so one set elsewhere on the
    // layer is left alone.
    if (curImageHasContentsRect_ && layer()->contentsRect != cg::Rect{0, 0, 1, 1}) {
      layer()->contentsRect = {0, 0, 1, 1};
    }
    curImageHasContentsRect_ = false;
  }
  if (isAnimated) {
    // The reset must come first, since it clears the fields filled below; calcMaxBufferCount must
    // come after setCurAnimatedImage, since it reads that image.
    resetAnimated();
    setCurAnimatedImage(newImage);
    // The image's own bitmap stands in as the first frame until step takes one from the buffer.
    curFrame_ = newImage;
    totalLoop_ = animated->animatedImageLoopCount();
    totalFrameCount_ = animated->animatedImageFrameCount();
    calcMaxBufferCount();
  }
  displayLayer();
  applyAutoPlay();
}

// With auto-play on, playing follows presence in a window; with it off, moving the view neither
// starts nor stops anything.
void TQAnimatedImageView::applyAutoPlay() {
  if (!autoPlayAnimatedImage_) return;
  if (superview() && window()) {
    startAnimating();
  } else {
    stopAnimating();
  }
}

void TQAnimatedImageView::resetAnimated() {
  if (!link_) {
    requestQueue_ = ns::OperationQueue::create();
    // One fetch at a time, so two runs never decode the same frame side by side or raise the count
    // together.
    requestQueue_->setMaxConcurrentOperationCount(1);
    // The view owns the link, so a strong capture in the link's callback would form a cycle and
    // keep the view alive.
    std::weak_ptr<TQAnimatedImageView> weak = std::static_pointer_cast<TQAnimatedImageView>(self());
    link_ = ns::DisplayLink::create([weak](ns::DisplayLink& link) {
      if (auto view = weak.lock()) view->step(link);
    });
    if (!runloopMode_.empty()) link_->addToRunLoop(ns::RunLoop::main(), runloopMode_);
    // Starts paused, the state in which startAnimating agrees to begin.
    link_->setPaused(true);
    auto center = ns::NotificationCenter::defaultCenter();
    center->addObserver(this, std::string(ui::ApplicationDidReceiveMemoryWarningNotification),
                        nullptr, [weak](const ns::Notification&) {
                          if (auto view = weak.lock()) view->didReceiveMemoryWarning();
                        });
    center->addObserver(this, std::string(ui::ApplicationDidEnterBackgroundNotification), nullptr,
                        [weak](const ns::Notification&) {
                          if (auto view = weak.lock()) view->didEnterBackground();
                        });
    observing_ = true;
  }
  requestQueue_->cancelAllOperations();
  {
    std::lock_guard guard(lock_);
    if (!buffer_.empty()) {
      auto old = std::make_shared<std::map<std::uint64_t, ui::ImagePtr>>(std::move(buffer_));
      // A moved-from map has unspecified contents; clearing makes it surely empty.
      buffer_.clear();
      // Freeing many bitmaps stays off the main thread.
      ns::DispatchQueue::global(ns::QueuePriority::Low)->async([old] {});
    }
  }
  link_->setPaused(true);
  time_ = 0;
  // Observers hear of this return to 0 if another frame was showing.
  setCurIndex(0);
  setCurAnimatedImage(nullptr);
  curFrame_.reset();
  curLoop_ = 0;
  totalLoop_ = 0;
  totalFrameCount_ = 1;
  loopEnd_ = false;
  bufferMiss_ = false;
  incrBufferCount_ = 0;
}

// Takes the smaller of 20% of physical and 60% of free memory, but at least 10485760 bytes, and
// divides by the frame size. With 1,000,000,000 bytes physical, 100,000,000 free and 400,000 per
// frame, the limit is 60,000,000 bytes, or 150 frames.
std::uint64_t TQAnimatedImageView::maxBufferCountFor(std::uint64_t bytesPerFrame,
                                                     double physicalMemory, double freeMemory,
                                                     std::uint64_t maxBufferSize) {
  double bytes = bytesPerFrame == 0 ? 1024 : double(bytesPerFrame);
  double total = physicalMemory * 0.2;
  // Unknown free memory becomes a negative value, which always ends at the minimum below: 26
  // frames in the same example.
  double free = freeMemory < 0 ? -0.6 : freeMemory * 0.6;
  double limit = std::min(total, free);
  if (limit <= 10485760.0) limit = 10485760.0;
  // Applied after the minimum, so a caller's cap can go below it.
  if (maxBufferSize != 0 && double(maxBufferSize) < limit) limit = double(maxBufferSize);
  double count = limit / bytes;
  return std::uint64_t(std::clamp(count, 1.0, 512.0));
}

void TQAnimatedImageView::setCurAnimatedImage(ui::ImagePtr image) {
  // Declared before the guard because locals are destroyed in reverse order.
  ui::ImagePtr old;
  std::lock_guard guard(lock_);
  old = std::exchange(curAnimatedImage_, std::move(image));
  // `old` is released after the lock: its frames may be many bitmaps.
}

// Also run by a fetch when the buffer starts to regrow, while the main thread may replace the
// image: what it needs is taken under the view's lock.
void TQAnimatedImageView::calcMaxBufferCount() {
  ui::ImagePtr image;
  {
    std::lock_guard guard(lock_);
    // The copy keeps the image alive after unlocking, even if the main thread replaces it
    // meanwhile.
    image = curAnimatedImage_;
  }
  auto* animated = asAnimated(image);
  std::uint64_t bytes = animated ? animated->animatedImageBytesPerFrame() : 0;
  long pages = sysconf(_SC_PHYS_PAGES), freePages = sysconf(_SC_AVPHYS_PAGES),
       pageSize = sysconf(_SC_PAGESIZE);
  double physical = pages > 0 && pageSize > 0 ? double(pages) * double(pageSize) : 0;
  // A failed query gives -1, which maxBufferCountFor takes as unknown.
  double free = freePages >= 0 && pageSize > 0 ? double(freePages) * double(pageSize) : -1;
  maxBufferCount_ = maxBufferCountFor(bytes, physical, free, maxBufferSize_);
}

void TQAnimatedImageView::startAnimating() {
  Type type = currentImageType();
  if (type == Images || type == HighlightedImages) {
    const auto& images = type == Images ? animationImages() : highlightedAnimationImages_;
    if (!images.empty()) {
      ui::ImageView::startAnimating();
      currentIsPlayingAnimation_ = true;
    }
    return;
  }
  // Only a paused link is started, so a repeated call during playback does not reset the loop
  // count. The frame index is kept, and playback resumes from the frame on screen.
  if (curAnimatedImage_ && link_ && link_->isPaused()) {
    curLoop_ = 0;
    loopEnd_ = false;
    link_->setPaused(false);
    currentIsPlayingAnimation_ = true;
  }
}

// Leaves the buffer and index in place, so a later start continues where this one stopped.
void TQAnimatedImageView::stopAnimating() {
  ui::ImageView::stopAnimating();
  if (requestQueue_) requestQueue_->cancelAllOperations();
  if (link_) link_->setPaused(true);
  currentIsPlayingAnimation_ = false;
}

void TQAnimatedImageView::step(ns::DisplayLink& link) {
  ui::ImagePtr image = curAnimatedImage_;
  auto* animated = asAnimated(image);
  if (!animated) return;
  if (loopEnd_) {
    stopAnimating();
    return;
  }
  std::uint64_t count = totalFrameCount_;
  // A count of 0 is handled apart because a modulo by zero is undefined.
  std::uint64_t nextIndex = count == 0 ? curIndex_ + 1 : (curIndex_ + 1) % count;
  bool bufferIsFull = false;
  // After a miss the time and loop were already accounted for, so following ticks only look for
  // the frame again.
  if (!bufferMiss_) {
    time_ += ns::toSeconds(link.duration());
    double delay = animated->animatedImageDurationAtIndex(curIndex_);
    if (time_ < delay) return;
    // The excess is carried over: 0.11 s spent on a 0.10 s frame leaves 0.01 s for the next.
    time_ -= delay;
    // Returning to frame 0 completes a loop. With a loop count of 2, the second return ends
    // playback and the last frame stays on screen.
    if (nextIndex == 0) {
      ++curLoop_;
      if (totalLoop_ != 0 && curLoop_ >= totalLoop_) {
        loopEnd_ = true;
        stopAnimating();
        displayLayer();
        return;
      }
    }
    delay = animated->animatedImageDurationAtIndex(nextIndex);
    if (time_ > delay) time_ = delay;  // at most one frame is skipped per step
  }
  {
    std::lock_guard guard(lock_);
    auto it = buffer_.find(nextIndex);
    if (it != buffer_.end()) {
      ui::ImagePtr frame = it->second;
      std::int32_t incr = std::int32_t(incrBufferCount_.load());
      // With 10 frames and a run count of 4, a frame is dropped once used and decoded again next
      // loop. When the count reaches 10 the frames stay, and later loops need no decoding.
      if (incr >= 0 && std::uint64_t(incr) < count) buffer_.erase(it);
      setCurIndex(nextIndex);
      curFrame_ = frame;
      if (curImageHasContentsRect_) {
        if (auto rect = animated->animatedImageContentsRectAtIndex(nextIndex))
          setContentsRect(*rect, image);
      }
      bufferMiss_ = false;
      bufferIsFull = buffer_.size() >= count;
    } else {
      bufferMiss_ = true;
    }
  }
  if (!bufferMiss_) displayLayer();
  // Waiting for an idle queue keeps fetches from piling up, and nothing is fetched once the buffer
  // holds every frame.
  if (!bufferIsFull && requestQueue_->operationCount() == 0) {
    // Computed anew because curIndex_ may have moved above: after going from 2 to 3 of 5 frames,
    // the fetch starts at 4.
    std::uint64_t from = count == 0 ? curIndex_ + 1 : (curIndex_ + 1) % count;
    requestQueue_->addOperation(std::make_shared<FetchOperation>(
        std::static_pointer_cast<TQAnimatedImageView>(self()), from, image));
  }
}

void TQAnimatedImageView::setContentsRect(cg::Rect rect, const ui::ImagePtr& image) {
  // Stand-alone layer values never animate implicitly here.
  layer()->contentsRect = unitContentsRect(rect, image);
}

void TQAnimatedImageView::displayLayer() {
  // With no current frame the layer keeps what it has: a plain image's contents, or the previous
  // frame when one failed to decode.
  if (curFrame_) layer()->contents = curFrame_->CGImage();
}

void TQAnimatedImageView::setCurrentAnimatedImageIndex(std::uint64_t index) {
  if (!curAnimatedImage_ || index >= totalFrameCount_ || index == curIndex_) return;
  std::weak_ptr<TQAnimatedImageView> weak = std::static_pointer_cast<TQAnimatedImageView>(self());
  auto work = [weak, index] {
    auto view = weak.lock();
    if (!view) return;
    // Looked up when the work runs, since the image may have been removed before the main queue
    // got to it.
    ui::ImagePtr image = view->curAnimatedImage_;
    auto* animated = asAnimated(image);
    if (!animated) return;
    std::lock_guard guard(view->lock_);
    view->requestQueue_->cancelAllOperations();
    // The buffered frames were fetched to follow the old position, so fetching starts over from
    // the new one.
    view->buffer_.clear();
    view->setCurIndex(index);
    view->curFrame_ = animated->animatedImageFrameAtIndex(index);
    if (view->curImageHasContentsRect_) {
      if (auto rect = animated->animatedImageContentsRectAtIndex(index))
        view->setContentsRect(*rect, image);
    }
    view->time_ = 0;
    view->loopEnd_ = false;
    view->bufferMiss_ = false;
    view->displayLayer();
  };
  if (ns::isMainThread()) {
    work();
  } else {
    ns::dispatchMain(work);
  }
}

void TQAnimatedImageView::setRunloopMode(const std::string& mode) {
  if (mode == runloopMode_) return;
  // Our run loops have no modes: the link stays on the main loop; an empty mode only stops
  // a link made later from being added.
  runloopMode_ = mode;
}

std::size_t TQAnimatedImageView::bufferedFrameCount() const {
  std::lock_guard guard(lock_);
  return buffer_.size();
}

void TQAnimatedImageView::trimBuffer() {
  std::lock_guard guard(lock_);
  std::uint64_t count = totalFrameCount_;
  // Spares the frame step will ask for next, so trimming causes no immediate miss. At index 9 of
  // 10 frames that is frame 0.
  std::uint64_t keep = count == 0 ? curIndex_ + 1 : (curIndex_ + 1) % count;
  for (auto it = buffer_.begin(); it != buffer_.end();) {
    it = it->first == keep ? std::next(it) : buffer_.erase(it);
  }
}

void TQAnimatedImageView::didReceiveMemoryWarning() {
  if (!requestQueue_) return;
  requestQueue_->cancelAllOperations();
  std::weak_ptr<TQAnimatedImageView> weak = std::static_pointer_cast<TQAnimatedImageView>(self());
  // Queued rather than run directly: on a one-at-a-time queue it waits for a running fetch to end,
  // so that fetch cannot add frames after the trim.
  requestQueue_->addOperationWithBlock([weak] {
    auto view = weak.lock();
    if (!view) return;
    // Many views must not refill at once: each waits 60 to 179 fetches before growing again.
    view->incrBufferCount_ = -std::int64_t(randomNumber() % 120) - 60;
    view->trimBuffer();
  });
}

// Unlike a memory warning, this leaves the run count alone, so the buffer refills without the long
// wait.
void TQAnimatedImageView::didEnterBackground() {
  if (requestQueue_) requestQueue_->cancelAllOperations();
  trimBuffer();
}

void TQAnimatedImageView::didMoveToWindow() {
  ui::ImageView::didMoveToWindow();
  applyAutoPlay();
}

void TQAnimatedImageView::didMoveToSuperview() {
  ui::ImageView::didMoveToSuperview();
  applyAutoPlay();
}

void TQAnimatedImageView::encodeWithCoder(ns::KeyedArchiver& coder) const {
  coder.encodeObject(ns::Value(runloopMode_), "runloopMode");
  coder.encodeBool(autoPlayAnimatedImage_, "autoPlayAnimatedImage");
  // An image is written only if it is both animated and able to archive itself; any other image is
  // left out.
  auto archivable = [](const ui::ImagePtr& image) {
    return std::dynamic_pointer_cast<TQAnimatedImage>(image) &&
           std::dynamic_pointer_cast<ns::Coding>(image);
  };
  if (archivable(image())) coder.encodeObject(ns::Value(image()), "TQAnimatedImage");
  if (archivable(highlightedImage()))
    coder.encodeObject(ns::Value(highlightedImage()), "TQHighlightedAnimatedImage");
}

TQAnimatedImageView::Ptr TQAnimatedImageView::initWithCoder(ns::KeyedUnarchiver& coder) {
  auto view = ui::make<TQAnimatedImageView>(cg::RectZero);
  const ns::Value mode = coder.decodeObjectForKey("runloopMode");
  // The mode and the auto-play flag are restored before the images, because setting an animated
  // image creates the link and may start it. A missing or empty mode becomes the default.
  view->setRunloopMode(mode.isString() && !mode.asString()->empty() ? *mode.asString()
                                                                    : "kCFRunLoopCommonModes");
  // An archive without this key counts as auto-play on, matching the field's default.
  view->setAutoPlayAnimatedImage(!coder.containsValueForKey("autoPlayAnimatedImage") ||
                                 coder.decodeBoolForKey("autoPlayAnimatedImage"));
  if (auto image = coder.decodeObjectOfClass<ui::Image>("TQAnimatedImage")) view->setImage(image);
  if (auto image = coder.decodeObjectOfClass<ui::Image>("TQHighlightedAnimatedImage"))
    view->setHighlightedImage(image);
  return view;
}

namespace {
// Runs during static initialisation, so the class can be found by name before any archive is read
// from main.
[[maybe_unused]] const bool archivesRegistered = [] {
  ns::KeyedUnarchiver::registerClass<TQAnimatedImageView>("TQAnimatedImageView");
  return true;
}();
}  // namespace
