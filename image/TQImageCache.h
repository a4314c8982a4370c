// Two-level cache of loaded images: decoded, display-ready images in memory (costed by their pixel
// bytes, kept at most 12 hours) and the compact encoded bytes on disk with the image's scale beside
// them. Not a general object cache (see TQCache) and not a loader: it never touches the network.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/Object.h"
#include "platform/uikit/Image.h"

class TQMemoryCache;
class TQDiskCache;

// Which levels an operation touches (a bit set); as a lookup result, where the image was found.
enum TQImageCacheKind : unsigned {
  TQImageCacheKindNone = 0,
  TQImageCacheKindMemory = 1,
  TQImageCacheKindDisk = 2,
  TQImageCacheKindAll = TQImageCacheKindMemory | TQImageCacheKindDisk,
};

class TQImageCache : public ns::Object {
 public:
  using Ptr = std::shared_ptr<TQImageCache>;
  using ImageBlock = std::function<void(const ui::ImagePtr& image, TQImageCacheKind kind)>;
  using DataBlock = std::function<void(const std::optional<ns::Data>& data)>;

  // The process-wide cache under Caches/com.quillon.TQkit/images of the current app home.
  static Ptr sharedCache();
  // nullptr when either level cannot be created at `path`.
  static Ptr initWithPath(const std::string& path);
  ~TQImageCache() override;
  TQImageCache(const TQImageCache&) = delete;
  TQImageCache& operator=(const TQImageCache&) = delete;

  std::string className() const override { return "TQImageCache"; }
  std::string description() const override;

  std::string name() const;
  void setName(std::string name);
  const std::shared_ptr<TQMemoryCache>& memoryCache() const { return memoryCache_; }
  const std::shared_ptr<TQDiskCache>& diskCache() const { return diskCache_; }
  bool allowAnimatedImage() const { return allowAnimatedImage_; }
  void setAllowAnimatedImage(bool allow) { allowAnimatedImage_ = allow; }
  bool decodeForDisplay() const { return decodeForDisplay_; }
  void setDecodeForDisplay(bool decode) { decodeForDisplay_ = decode; }

  void setImage(const ui::ImagePtr& image, const std::string& key);
  void setImage(const ui::ImagePtr& image, const std::optional<ns::Data>& imageData, const std::string& key,
                unsigned kind);
  void removeImageForKey(const std::string& key, unsigned kind = TQImageCacheKindAll);
  bool containsImageForKey(const std::string& key, unsigned kind = TQImageCacheKindAll);
  ui::ImagePtr getImageForKey(const std::string& key, unsigned kind = TQImageCacheKindAll);
  // Looks up off the calling thread; `block` runs on the main queue with the image and the level
  // it came from (nullptr and None when missing).
  void getImageForKey(const std::string& key, unsigned kind, ImageBlock block);
  std::optional<ns::Data> getImageDataForKey(const std::string& key);
  // Reads the disk level off the calling thread; `block` runs on the main queue.
  void getImageDataForKey(const std::string& key, DataBlock block);

  // What a decoded image costs in memory: bytes per row x height of its bitmap, at least 1.
  static std::uint64_t imageCost(const ui::ImagePtr& image);

 private:
  struct Private {};

 public:
  TQImageCache(Private, std::shared_ptr<TQMemoryCache> memory, std::shared_ptr<TQDiskCache> disk);

 private:
  ui::ImagePtr imageFromData(const ns::Data& data, const std::optional<ns::Data>& extendedData) const;
  std::weak_ptr<TQImageCache> weakSelf();

  mutable std::mutex nameLock_;
  std::string name_;
  std::shared_ptr<TQMemoryCache> memoryCache_;
  std::shared_ptr<TQDiskCache> diskCache_;
  std::atomic<bool> allowAnimatedImage_{true};
  std::atomic<bool> decodeForDisplay_{true};
};
