/*
 * Keeps images under string keys at two levels: image objects in memory and encoded bytes on disk,
 * with the image's scale stored beside the bytes. The kind bits choose which levels a call
 * touches. Lookups ask memory first, then decode what the disk holds and can put the result back
 * into memory. Slow work in the setters, and all work in the block-taking getters, runs on global
 * queues holding only a weak reference, so queued work does not keep the cache alive while it
 * waits.
 */
#include "image/TQImageCache.h"

#include "image/TQDiskCache.h"
#include "image/TQImage.h"
#include "image/TQImageDecoder.h"
#include "image/TQMemoryCache.h"
#include "image/UIImage+TQImageCoder.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/ProcessWide.h"
#include "platform/uikit/Screen.h"

namespace {

// The scale travels beside the bytes as a keyed archive of a number.
std::optional<ns::Data> scaleArchive(double scale) {
  return ns::KeyedArchiver::archivedDataWithRootObject(ns::Value(scale));
}

}  // namespace

TQImageCache::Ptr TQImageCache::sharedCache() {
  // Created on the first call, and the same object is returned from then on.
  static const auto& shared = ns::processWide<Ptr>(
      initWithPath(ns::AppHome::current()->caches() + "/com.quillon.TQkit/images"));
  return shared;
}

TQImageCache::Ptr TQImageCache::initWithPath(const std::string& path) {
  if (path.empty()) return nullptr;
  auto memory = TQMemoryCache::init();
  if (!memory) return nullptr;
  // Memory entries may be dropped at these moments because images also stored on disk can be
  // decoded again from there.
  memory->setShouldRemoveAllObjectsOnMemoryWarning(true);
  memory->setShouldRemoveAllObjectsWhenEnteringBackground(true);
  // The largest 64-bit value leaves count and cost practically unlimited; entries still carry a
  // cost, so a limit set later has something to count.
  memory->setCountLimit(UINT64_MAX);
  memory->setCostLimit(UINT64_MAX);
  memory->setAgeLimit(12 * 60 * 60);
  auto disk = TQDiskCache::initWithPath(path);
  if (!disk) return nullptr;
  // The disk level keeps the encoded bytes exactly as given.
  disk->setCustomArchiveBlock([](const ns::Value& object) -> std::optional<ns::Data> {
    // Only byte values can be written at this level, which is why each write below wraps ns::Data.
    // The block after this one hands the bytes back in the same form, and the readers depend on
    // that when they call asData().
    if (const ns::Data* data = object.asData()) return *data;
    return std::nullopt;
  });
  disk->setCustomUnarchiveBlock([](const ns::Data& data) { return ns::Value(data); });
  return std::make_shared<TQImageCache>(Private{}, std::move(memory), std::move(disk));
}

TQImageCache::TQImageCache(Private, std::shared_ptr<TQMemoryCache> memory, std::shared_ptr<TQDiskCache> disk)
    : memoryCache_(std::move(memory)), diskCache_(std::move(disk)) {}

TQImageCache::~TQImageCache() = default;

std::string TQImageCache::description() const {
  // The name is copied once under its lock, so the test and the printed text see the same value
  // even if another thread renames the cache.
  std::string n = name();
  if (n.empty()) return ns::format("<%@: %p>", className(), static_cast<const void*>(this));
  return ns::format("<%@: %p> (%@)", className(), static_cast<const void*>(this), n);
}

std::string TQImageCache::name() const {
  std::lock_guard<std::mutex> guard(nameLock_);
  return name_;
}

void TQImageCache::setName(std::string name) {
  std::lock_guard<std::mutex> guard(nameLock_);
  name_ = std::move(name);
}

std::weak_ptr<TQImageCache> TQImageCache::weakSelf() {
  // This needs the cache to be owned by a shared_ptr already, as it is when made by initWithPath.
  return std::static_pointer_cast<TQImageCache>(shared_from_this());
}

// The cost is the bitmap's size in bytes, and never below 1: 400-byte rows and 100 rows cost
// 40000, while an image without a bitmap costs 1.
std::uint64_t TQImageCache::imageCost(const ui::ImagePtr& image) {
  if (!image || !image->CGImage()) return 1;
  const auto& bitmap = image->CGImage();
  std::uint64_t cost = std::uint64_t(bitmap->bytesPerRow()) * std::uint64_t(bitmap->height());
  return cost == 0 ? 1 : cost;
}

ui::ImagePtr TQImageCache::imageFromData(const ns::Data& data, const std::optional<ns::Data>& extendedData) const {
  double scale = 0;
  if (extendedData) scale = ns::KeyedUnarchiver::unarchiveObjectWithData(*extendedData).doubleValue();
  // Covers a missing scale, a stored value of zero or less, and NaN, which a plain "scale <= 0"
  // would let through.
  if (!(scale > 0)) scale = ui::Screen::mainScreen()->scale();
  // With animation allowed the result is a TQImage, which keeps its decoder when there are several
  // frames. Otherwise only frame 0 is taken, and the rest of an animation is not reachable from
  // the returned image.
  if (allowAnimatedImage_) {
    ui::ImagePtr image = TQImage::imageWithData(data, scale);
    if (image && decodeForDisplay_) image = TQImageCoder::TQ_imageByDecoded(image);
    return image;
  }
  auto decoder = TQImageDecoder::decoderWithData(data, scale);
  if (!decoder) return nullptr;
  auto frame = decoder->frameAtIndex(0, decodeForDisplay_);
  return frame ? frame->image : nullptr;
}

void TQImageCache::setImage(const ui::ImagePtr& image, const std::string& key) {
  setImage(image, std::nullopt, key, TQImageCacheKindAll);
}

void TQImageCache::setImage(const ui::ImagePtr& image, const std::optional<ns::Data>& imageData, const std::string& key,
                            unsigned kind) {
  if (key.empty()) return;
  // Empty bytes count as no bytes, so a call with neither an image nor content stores nothing.
  const bool hasData = imageData && !imageData->empty();
  if (!image && !hasData) return;

  if (kind & TQImageCacheKindMemory) {
    if (image) {
      // A decoded image is stored before the call returns. Any other is decoded on a low-priority
      // queue first, so a memory lookup made straight afterwards may still miss it.
      if (TQImageCoder::TQ_isDecodedForDisplay(*image)) {
        memoryCache_->setObject(ns::Value(image), key, imageCost(image));
      } else {
        std::weak_ptr<TQImageCache> weak = weakSelf();
        ns::DispatchQueue::global(ns::QueuePriority::Low)->async([weak, image, key] {
          auto self = weak.lock();
          if (!self) return;
          self->memoryCache_->setObject(ns::Value(TQImageCoder::TQ_imageByDecoded(image)), key, imageCost(image));
        });
      }
    } else {
      std::weak_ptr<TQImageCache> weak = weakSelf();
      // The check above guarantees bytes when there is no image. They are copied because the
      // queued block can outlive the caller's argument.
      ns::Data bytes = *imageData;
      ns::DispatchQueue::global(ns::QueuePriority::Low)->async([weak, bytes = std::move(bytes), key] {
        auto self = weak.lock();
        if (!self) return;
        // No scale was given with the bytes, so the main screen's is used.
        ui::ImagePtr decoded = self->imageFromData(bytes, std::nullopt);
        // Bytes that do not decode leave the memory level alone.
        if (decoded) self->memoryCache_->setObject(ns::Value(decoded), key, imageCost(decoded));
      });
    }
  }

  if (kind & TQImageCacheKindDisk) {
    if (hasData) {
      // Stays empty when only bytes were given; reading them back then falls to the main screen's
      // scale.
      std::optional<ns::Data> extended;
      if (image) extended = scaleArchive(image->scale());
      diskCache_->setObject(ns::Value(*imageData), key, extended);
    } else {
      // Without bytes the image must be present, by the check at the top. Encoding it is moved to
      // a queue so that the caller does not wait, and the disk entry appears only once that has
      // finished.
      std::weak_ptr<TQImageCache> weak = weakSelf();
      ns::DispatchQueue::global(ns::QueuePriority::Default)->async([weak, image, key] {
        auto self = weak.lock();
        if (!self) return;
        ns::Data bytes = TQImageCoder::TQ_imageDataRepresentation(*image);
        // An image that cannot be encoded has nothing to write.
        if (bytes.empty()) return;
        self->diskCache_->setObject(ns::Value(std::move(bytes)), key, scaleArchive(image->scale()));
      });
    }
  }
}

void TQImageCache::removeImageForKey(const std::string& key, unsigned kind) {
  if (key.empty()) return;
  if (kind & TQImageCacheKindMemory) memoryCache_->removeObjectForKey(key);
  if (kind & TQImageCacheKindDisk) diskCache_->removeObjectForKey(key);
}

// Memory is asked before the disk, and one hit is enough. Disk bytes are not decoded here, so true
// does not promise that getImageForKey will return an image.
bool TQImageCache::containsImageForKey(const std::string& key, unsigned kind) {
  if (key.empty()) return false;
  if ((kind & TQImageCacheKindMemory) && memoryCache_->containsObjectForKey(key)) return true;
  if ((kind & TQImageCacheKindDisk) && diskCache_->containsObjectForKey(key)) return true;
  return false;
}

// Works on the calling thread, including the disk read and the decoding on a memory miss; the
// overload with a block moves that off the caller.
ui::ImagePtr TQImageCache::getImageForKey(const std::string& key, unsigned kind) {
  if (key.empty()) return nullptr;
  if (kind & TQImageCacheKindMemory) {
    if (auto image = memoryCache_->objectForKey(key).asObject<ui::Image>()) return image;
  }
  if (kind & TQImageCacheKindDisk) {
    std::optional<ns::Data> extended;
    ns::Value stored = diskCache_->objectForKey(key, extended);
    if (const ns::Data* bytes = stored.asData()) {
      ui::ImagePtr image = imageFromData(*bytes, extended);
      // Storing the decoded image lets the next lookup skip the disk and the decoding. It is done
      // only if the caller asked for the memory level too.
      if (image && (kind & TQImageCacheKindMemory)) memoryCache_->setObject(ns::Value(image), key, imageCost(image));
      return image;
    }
  }
  return nullptr;
}

// The block is called on the main queue, never before this method has queued its work. The kind
// passed to it tells which level supplied the image.
void TQImageCache::getImageForKey(const std::string& key, unsigned kind, ImageBlock block) {
  if (!block) return;
  std::weak_ptr<TQImageCache> weak = weakSelf();
  ns::DispatchQueue::global(ns::QueuePriority::Default)->async([weak, key, kind, block = std::move(block)] {
    ui::ImagePtr image;
    TQImageCacheKind found = TQImageCacheKindNone;
    // If the cache is gone or the key is empty, both lookups are skipped and the block still gets
    // its answer: a null image and TQImageCacheKindNone.
    if (auto self = weak.lock(); self && !key.empty()) {
      if (kind & TQImageCacheKindMemory) {
        image = self->memoryCache_->objectForKey(key).asObject<ui::Image>();
        if (image) found = TQImageCacheKindMemory;
      }
      // The disk is read only when memory gave nothing, so found names a single level.
      if (!image && (kind & TQImageCacheKindDisk)) {
        std::optional<ns::Data> extended;
        ns::Value stored = self->diskCache_->objectForKey(key, extended);
        if (const ns::Data* bytes = stored.asData()) image = self->imageFromData(*bytes, extended);
        if (image) {
          // Costed like every other entry, so a cost limit set later still sees it.
          self->memoryCache_->setObject(ns::Value(image), key, imageCost(image));
          found = TQImageCacheKindDisk;
        }
      }
    }
    ns::DispatchQueue::main()->async([block, image, found] { block(image, found); });
  });
}

// Reads the disk level alone and returns the bytes undecoded, so an image held only in memory
// gives nullopt.
std::optional<ns::Data> TQImageCache::getImageDataForKey(const std::string& key) {
  if (key.empty()) return std::nullopt;
  ns::Value stored = diskCache_->objectForKey(key);
  if (const ns::Data* bytes = stored.asData()) return *bytes;
  return std::nullopt;
}

void TQImageCache::getImageDataForKey(const std::string& key, DataBlock block) {
  if (!block) return;
  std::weak_ptr<TQImageCache> weak = weakSelf();
  ns::DispatchQueue::global(ns::QueuePriority::Default)->async([weak, key, block = std::move(block)] {
    std::optional<ns::Data> data;
    // The synchronous overload does the reading and also handles an empty key. If the cache no
    // longer exists, the data stays nullopt and is still delivered.
    if (auto self = weak.lock()) data = self->getImageDataForKey(key);
    ns::DispatchQueue::main()->async([block, data = std::move(data)] { block(data); });
  });
}
