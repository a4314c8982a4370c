/*
 * Pairs a TQMemoryCache with a TQDiskCache and forwards each operation to them, memory first.
 * Reads and existence checks touch the disk cache only on a memory miss, and a value found there
 * is copied into memory for the next read. Writes and removals change memory on the caller's
 * thread before the disk part starts, so with the block versions the memory side is already up to
 * date when the call returns and the block reports the disk side. The class holds no lock of its
 * own and relies on those of the two caches.
 */
#include "image/TQCache.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"

namespace {

// "/a/Images//" loses its trailing slashes and gives "Images". A lone "/" is returned as it is,
// because cutting after its slash would leave an empty name.
std::string lastPathComponent(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  auto slash = trimmed.rfind('/');
  if (slash == std::string::npos || trimmed.size() == 1) return trimmed;
  return trimmed.substr(slash + 1);
}

}  // namespace

TQCache::TQCache(Private, std::string name, std::shared_ptr<TQMemoryCache> memory, std::shared_ptr<TQDiskCache> disk)
    : name_(std::move(name)), memoryCache_(std::move(memory)), diskCache_(std::move(disk)) {}

std::shared_ptr<TQCache> TQCache::init() {
  ns::log("Use \"initWithName\" or \"initWithPath\" to create TQCache instance.");
  return nullptr;
}

// The ".." test matches anywhere in the name, so "a..b" is refused along with "..".
std::shared_ptr<TQCache> TQCache::initWithName(const std::string& name) {
  if (name.empty()) return nullptr;
  // A name is one folder inside Caches, never a way out of it.
  if (name.find('/') != std::string::npos || name.find("..") != std::string::npos) return nullptr;
  return initWithPath(ns::AppHome::current()->caches() + "/" + name);
}

std::shared_ptr<TQCache> TQCache::initWithPath(const std::string& path) {
  if (path.empty()) return nullptr;
  // The disk cache comes first because it is the part that can fail. Two TQCache objects opened on
  // one folder share the same live TQDiskCache, so a limit or custom block set through one also
  // applies to the other.
  auto disk = TQDiskCache::initWithPath(path);
  if (!disk) return nullptr;
  std::string name = lastPathComponent(path);
  auto memory = TQMemoryCache::init();
  // The memory cache must get its name before the string is moved into the new object below.
  memory->setName(name);
  return std::make_shared<TQCache>(Private{}, std::move(name), std::move(memory), std::move(disk));
}

std::string TQCache::description() const {
  if (name_.empty()) return ns::format("<%@: %p>", className(), static_cast<const void*>(this));
  return ns::format("<%@: %p> (%@)", className(), static_cast<const void*>(this), name_);
}

bool TQCache::containsObjectForKey(const std::string& key) {
  return memoryCache_->containsObjectForKey(key) || diskCache_->containsObjectForKey(key);
}

void TQCache::containsObjectForKey(const std::string& key, std::function<void(const std::string&, bool)> block) {
  if (!block) return;
  // A hit is still answered asynchronously, on a global queue, so the block does not run inside
  // this call. A miss is answered on the disk cache's own queue.
  if (memoryCache_->containsObjectForKey(key)) {
    ns::DispatchQueue::global(ns::QueuePriority::Default)->async([key, block = std::move(block)] { block(key, true); });
  } else {
    diskCache_->containsObjectForKey(key, std::move(block));
  }
}

ns::Value TQCache::objectForKey(const std::string& key) {
  ns::Value object = memoryCache_->objectForKey(key);
  if (object.isNil()) {
    object = diskCache_->objectForKey(key);
    // Only a real value is promoted; a key missing from both caches is looked up on disk again
    // next time.
    if (!object.isNil()) memoryCache_->setObject(object, key);
  }
  return object;
}

void TQCache::objectForKey(const std::string& key,
                           std::function<void(const std::string&, const ns::Value&)> block) {
  if (!block) return;
  ns::Value object = memoryCache_->objectForKey(key);
  if (!object.isNil()) {
    ns::DispatchQueue::global(ns::QueuePriority::Default)->async(
        [key, object, block = std::move(block)] { block(key, object); });
    return;
  }
  // Held weakly so that a queued disk read does not keep the memory cache alive once its owners
  // are gone. The block is then still called, just without the promotion.
  std::weak_ptr<TQMemoryCache> memory = memoryCache_;
  diskCache_->objectForKey(key, [memory, block = std::move(block)](const std::string& k, const ns::Value& found) {
    auto cache = memory.lock();
    // A value put in memory while the disk read was running is newer than the one found, so it is
    // left in place.
    if (cache && !found.isNil() && !cache->containsObjectForKey(k)) cache->setObject(found, k);
    block(k, found);
  });
}

void TQCache::setObject(const ns::Value& object, const std::string& key) {
  memoryCache_->setObject(object, key);
  diskCache_->setObject(object, key);
}

void TQCache::setObject(const ns::Value& object, const std::string& key, std::function<void()> block) {
  memoryCache_->setObject(object, key);
  diskCache_->setObject(object, key, std::move(block));
}

void TQCache::removeObjectForKey(const std::string& key) {
  memoryCache_->removeObjectForKey(key);
  diskCache_->removeObjectForKey(key);
}

void TQCache::removeObjectForKey(const std::string& key, std::function<void(const std::string&)> block) {
  memoryCache_->removeObjectForKey(key);
  diskCache_->removeObjectForKey(key, std::move(block));
}

void TQCache::removeAllObjects() {
  memoryCache_->removeAllObjects();
  diskCache_->removeAllObjects();
}

void TQCache::removeAllObjectsWithBlock(std::function<void()> block) {
  memoryCache_->removeAllObjects();
  diskCache_->removeAllObjectsWithBlock(std::move(block));
}

void TQCache::removeAllObjectsWithProgressBlock(std::function<void(int, int)> progress,
                                                std::function<void(bool)> end) {
  memoryCache_->removeAllObjects();
  diskCache_->removeAllObjectsWithProgressBlock(std::move(progress), std::move(end));
}
