// A memory cache and a disk cache paired under one name: reads try memory first and promote disk
// hits into memory, writes and removals go to both. Not for images (TQImageCache costs its memory
// entries by their pixels; this pair stores every memory entry at cost 0).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "image/TQDiskCache.h"
#include "image/TQMemoryCache.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class TQCache : public ns::Object {
 public:
  // Always nullptr: a cache needs a name or a path (the refusal is logged).
  static std::shared_ptr<TQCache> init();
  // The folder is the user Caches folder plus `name`; nullptr for an empty name, one holding "/"
  // or "..", or when the disk cache cannot be made.
  static std::shared_ptr<TQCache> initWithName(const std::string& name);
  static std::shared_ptr<TQCache> cacheWithName(const std::string& name) { return initWithName(name); }
  // nullptr for an empty path or when the disk cache cannot be made.
  static std::shared_ptr<TQCache> initWithPath(const std::string& path);
  static std::shared_ptr<TQCache> cacheWithPath(const std::string& path) { return initWithPath(path); }

  std::string className() const override { return "TQCache"; }
  // "<TQCache: 0x...> (name)", or "<TQCache: 0x...>" without a name.
  std::string description() const override;

  // The last component of the folder; the memory cache carries it too.
  const std::string& name() const { return name_; }
  const std::shared_ptr<TQMemoryCache>& memoryCache() const { return memoryCache_; }
  const std::shared_ptr<TQDiskCache>& diskCache() const { return diskCache_; }

  bool containsObjectForKey(const std::string& key);
  void containsObjectForKey(const std::string& key, std::function<void(const std::string& key, bool contains)> block);
  ns::Value objectForKey(const std::string& key);
  void objectForKey(const std::string& key, std::function<void(const std::string& key, const ns::Value& object)> block);
  void setObject(const ns::Value& object, const std::string& key);
  void setObject(const ns::Value& object, const std::string& key, std::function<void()> block);
  void removeObjectForKey(const std::string& key);
  void removeObjectForKey(const std::string& key, std::function<void(const std::string& key)> block);
  void removeAllObjects();
  void removeAllObjectsWithBlock(std::function<void()> block);
  void removeAllObjectsWithProgressBlock(std::function<void(int removedCount, int totalCount)> progress,
                                         std::function<void(bool error)> end);

 private:
  struct Private {};

 public:
  TQCache(Private, std::string name, std::shared_ptr<TQMemoryCache> memory, std::shared_ptr<TQDiskCache> disk);

 private:
  const std::string name_;
  const std::shared_ptr<TQMemoryCache> memoryCache_;
  const std::shared_ptr<TQDiskCache> diskCache_;
};
