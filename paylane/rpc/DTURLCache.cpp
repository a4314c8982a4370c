/*
 * Keeps gateway replies in memory and on disk so that a 304 can be answered locally. Lookups try
 * memory, then disk, and copy a disk hit back into memory; stores go to both. An entry must carry
 * an ETag equal to the quoted MD5 of its body, which is checked on storing and again on reading a
 * file. mutex_ covers both levels, and keepInMemory, readDisk and writeDisk rely on the caller
 * holding it.
 */
#include "paylane/rpc/DTURLCache.h"

#include <algorithm>
#include <vector>

#include "paylane/rpc/DTRpcUtils.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/security/Digest.h"

namespace {

// The key URL is only compared, never fetched.
constexpr const char* kKeyURL = "https://mobilegw.paylane.com/rpcetag.html#";

}  // namespace

DTURLCache::DTURLCache(std::size_t memoryCapacity, std::size_t diskCapacity, std::string diskPath)
    : memoryCapacity_(memoryCapacity), diskCapacity_(diskCapacity), diskPath_(std::move(diskPath)) {}

DTURLCache& DTURLCache::sharedCache() {
  static auto* cache = new DTURLCache(kMemoryCapacity, kDiskCapacity, diskPath());  // lives for the process
  return *cache;
}

// The quotes are part of the tag, as in the HTTP header: the body abc gives
// "900150983cd24fb0d6963f7d28e17f72", 34 characters in all.
std::string DTURLCache::CalculateETag(const ns::Data& data) {
  // Appended rather than concatenated: GCC 12 at -O2 warns falsely on a literal + string.
  std::string etag(1, '"');
  etag += cc::md5Hex(data);
  etag += '"';
  return etag;
}

bool DTURLCache::hasETagInResponse(const DTCachedURLResponse& cached) {
  auto http = std::dynamic_pointer_cast<const ns::HttpUrlResponse>(cached.response);
  if (!http) return false;
  auto etag = http->valueForHTTPHeaderField("ETag");
  // The comparison is exact, so a weak tag such as W/"..." does not match and the reply is not
  // cached.
  return etag && !etag->empty() && *etag == CalculateETag(cached.data);
}

// Only the body counts. The uuid header, new for each request, therefore does not split entries,
// but a compressed body would give another key than the plain one.
std::string DTURLCache::keyOf(const ns::UrlRequest& request) {
  const auto& body = request.HTTPBody();
  return kKeyURL + (body ? DTMD5Util::MD5StringFromData(*body).value_or("") : std::string());
}

ns::UrlRequest DTURLCache::synthesisRequest(const ns::UrlRequest& request) {
  return ns::UrlRequest::requestWithURL(keyOf(request));
}

std::optional<DTCachedURLResponse> DTURLCache::cachedResponseForRequest(const ns::UrlRequest& request) {
  const std::string key = keyOf(request);
  std::lock_guard lock(mutex_);
  auto it = memory_.find(key);
  if (it != memory_.end()) return it->second;
  auto cached = readDisk(key);
  if (cached) keepInMemory(key, *cached);
  return cached;
}

void DTURLCache::storeCachedResponse(const DTCachedURLResponse& cached, const ns::UrlRequest& request) {
  // A reply without a matching tag is dropped silently, and an entry already stored under the key
  // stays.
  if (!hasETagInResponse(cached)) return;
  const std::string key = keyOf(request);
  std::lock_guard lock(mutex_);
  keepInMemory(key, cached);
  writeDisk(key, cached);
}

std::optional<std::string> DTURLCache::ETagForRequest(const ns::UrlRequest& request) {
  auto cached = cachedResponseForRequest(request);
  if (!cached || !std::dynamic_pointer_cast<const ns::HttpUrlResponse>(cached->response)) return std::nullopt;
  // Computed from the body instead of read from the header; the check on entry makes the two
  // equal.
  return CalculateETag(cached->data);
}

void DTURLCache::removeAllCachedResponses() {
  std::lock_guard lock(mutex_);
  // The map, the order and the byte count describe the same entries and must be reset together.
  memory_.clear();
  order_.clear();
  memoryUsage_ = 0;
  ns::FileManager::defaultManager().removeItemAtPath(folder());
}

// Evicts by age of insertion, not by use, since lookups do not touch order_. With a capacity of
// 100 and bodies of 60 and 30 held, adding 40 makes 130; dropping the 60 leaves 70. Only body
// bytes are counted.
void DTURLCache::keepInMemory(const std::string& key, const DTCachedURLResponse& cached) {
  if (cached.data.size() > memoryCapacity_) return;
  if (auto it = memory_.find(key); it != memory_.end()) {
    // Takes the replaced entry out of the count and the order first. Otherwise its bytes would
    // count twice, and its key would be queued twice, leaving the eviction loop to look up an
    // entry already erased.
    memoryUsage_ -= it->second.data.size();
    std::erase(order_, key);
  }
  memory_[key] = cached;
  order_.push_back(key);
  memoryUsage_ += cached.data.size();
  while (memoryUsage_ > memoryCapacity_ && !order_.empty()) {
    auto oldest = memory_.find(order_.front());
    memoryUsage_ -= oldest->second.data.size();
    memory_.erase(oldest);
    order_.pop_front();
  }
}

std::string DTURLCache::folder() const { return ns::AppHome::current()->caches() + "/" + diskPath_; }

// One file per entry, named by the MD5 of its key: a JSON line (key, URL, status, headers), then
// the body bytes.
void DTURLCache::writeDisk(const std::string& key, const DTCachedURLResponse& cached) {
  auto http = std::dynamic_pointer_cast<const ns::HttpUrlResponse>(cached.response);
  if (!http) return;
  auto& fm = ns::FileManager::defaultManager();
  const std::string dir = folder();
  if (!fm.createDirectoryAtPath(dir, true)) return;
  // A list of pairs keeps the field order and repeated names, which a JSON object would not.
  ns::Array headers;
  for (const auto& [name, value] : http->allHeaderFields().fields()) {
    headers.push_back(ns::Value(ns::Array{ns::Value(name), ns::Value(value)}));
  }
  ns::Dictionary meta{{"key", ns::Value(key)},
                      {"url", ns::Value(http->URL().absoluteString())},
                      {"status", ns::Value(http->statusCode())},
                      {"headers", ns::Value(std::move(headers))}};
  auto line = ns::JSONSerialization::dataWithJSONObject(ns::Value(std::move(meta)));
  if (!line) return;
  ns::Data file = std::move(*line);
  // readDisk splits at the first newline, so the JSON line must contain none; the body may hold
  // any bytes.
  file.push_back('\n');
  file.insert(file.end(), cached.data.begin(), cached.data.end());
  fm.writeToFile(dir + "/" + cc::md5Hex(key), file, true);

  // Oldest files go first once the folder is over its capacity.
  auto names = fm.contentsOfDirectoryAtPath(dir);
  if (!names) return;
  struct Item {
    std::string path;
    double modified;
    std::size_t size;
  };
  std::vector<Item> items;
  std::size_t total = 0;
  // Counts whole files, metadata line included, and the one just written is among them.
  for (const auto& name : *names) {
    std::string path = dir + "/" + name;
    auto attributes = fm.attributesOfItemAtPath(path);
    if (!attributes) continue;
    items.push_back({path, attributes->modificationDate, static_cast<std::size_t>(attributes->size)});
    total += items.back().size;
  }
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.modified < b.modified; });
  for (const auto& item : items) {
    // With a capacity of 10 and files of 6, 3 and 4, oldest first, the total of 13 falls to 7
    // after one removal and the loop stops.
    if (total <= diskCapacity_) break;
    fm.removeItemAtPath(item.path);
    total -= item.size;
  }
}

// Anything unexpected in the file counts as a miss, so the caller simply sends its request without
// an ETag.
std::optional<DTCachedURLResponse> DTURLCache::readDisk(const std::string& key) const {
  auto bytes = ns::FileManager::defaultManager().contentsAtPath(folder() + "/" + cc::md5Hex(key));
  if (!bytes) return std::nullopt;
  auto newline = std::find(bytes->begin(), bytes->end(), '\n');
  if (newline == bytes->end()) return std::nullopt;
  std::string_view line(reinterpret_cast<const char*>(bytes->data()), static_cast<std::size_t>(newline - bytes->begin()));
  // The line nests three levels (object, header list, pair), well within the limit of 8.
  ns::Value meta = ns::JSONSerialization::JSONObjectWithData(line, 0, nullptr, 8);
  const std::string* storedKey = meta["key"].asString();
  const std::string* urlText = meta["url"].asString();
  // The file name is only a digest of the key, so the full key is compared as well.
  if (!storedKey || *storedKey != key || !urlText || !meta["status"].isNumber()) return std::nullopt;
  auto url = ns::Url::URLWithString(*urlText);
  if (!url) return std::nullopt;
  ns::HttpHeaders headers;
  if (const ns::Array* list = meta["headers"].asArray()) {
    for (const auto& pair : *list) {
      const std::string* name = pair[0].asString();
      const std::string* value = pair[1].asString();
      // A malformed pair is skipped; if it was the ETag, the final check rejects the entry.
      if (name && value) headers.add(*name, *value);
    }
  }
  DTCachedURLResponse cached;
  cached.response = std::make_shared<ns::HttpUrlResponse>(*url, meta["status"].intValue(), std::move(headers));
  // Takes everything after the first newline, which is an empty body when the newline ends the
  // file.
  cached.data.assign(newline + 1, bytes->end());
  if (!hasETagInResponse(cached)) return std::nullopt;  // a damaged or foreign file
  return cached;
}
