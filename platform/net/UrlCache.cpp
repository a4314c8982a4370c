/*
 * Keeps responses to GET requests in a memory list and, when a database can be opened, in an
 * SQLite table. A lookup turns the request into a key, tries the index, then the table, and puts a
 * small enough disk hit back in memory. Storing first removes the old entry from both stores, then
 * writes to those whose limits admit the body and trims them by least recent use. One mutex guards
 * both stores: methods ending in Locked expect it to be held, and Disk has no lock of its own. A
 * failed database read shows up as a miss.
 */
#include "platform/net/UrlCache.h"

#include <sqlite3.h>

#include <filesystem>

#include "platform/foundation/AppHome.h"
#include "platform/foundation/ProcessWide.h"
#include "platform/foundation/PropertyList.h"

namespace ns {
namespace {

// A response as a property list, for the database.
Data encodeResponse(const UrlResponse& response) {
  // The status key is written for HTTP responses alone, and decodeResponse uses it to tell the two
  // classes apart. Headers become an array of name and value pairs, which can hold a repeated name
  // where a dictionary could not. A failed encoding yields empty Data, and Disk::put then stores
  // nothing.
  Dictionary d;
  d.setObject("url", Value(response.URL().absoluteString()));
  if (response.MIMEType()) d.setObject("mime", Value(*response.MIMEType()));
  if (response.textEncodingName()) d.setObject("encoding", Value(*response.textEncodingName()));
  d.setObject("length", Value(static_cast<long long>(response.expectedContentLength())));
  if (const auto* http = dynamic_cast<const HttpUrlResponse*>(&response)) {
    d.setObject("status", Value(http->statusCode()));
    Array fields;
    for (const auto& [name, value] : http->allHeaderFields().fields())
      fields.push_back(Value(Array{Value(name), Value(value)}));
    d.setObject("headers", Value(std::move(fields)));
  }
  return PropertyList::dataWithPropertyList(Value(std::move(d)), PropertyListFormat::Binary)
      .value_or(Data());
}

UrlResponsePtr decodeResponse(const Data& bytes) {
  Value d = PropertyList::propertyListWithData(bytes);
  // Bytes that do not give a dictionary with a usable URL yield nullptr, upon which Disk::get
  // deletes the row.
  if (!d.isDictionary() || !d["url"].isString()) return nullptr;
  auto url = Url::URLWithString(*d["url"].asString());
  if (!url) return nullptr;
  if (d["status"].isNumber()) {
    HttpHeaders headers;
    if (d["headers"].isArray())
      for (const Value& field : *d["headers"].asArray())
        if (field.isArray() && field.count() == 2 && field[0].isString() && field[1].isString())
          headers.add(*field[0].asString(), *field[1].asString());
    // An HTTP response is rebuilt from URL, status and headers; the stored mime, length and
    // encoding serve the plain response below.
    return std::make_shared<HttpUrlResponse>(*url, d["status"].intValue(), std::move(headers));
  }
  auto text = [&](const char* key) -> std::optional<std::string> {
    return d[key].isString() ? std::optional<std::string>(*d[key].asString()) : std::nullopt;
  };
  return std::make_shared<UrlResponse>(*url, text("mime"), d["length"].longLongValue(),
                                       text("encoding"));
}

std::mutex& sharedMutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<UrlCache>& sharedSlot() {
  // 4u << 20 is 4194304 bytes and 20u << 20 is 20971520. With no disk path, this initial cache
  // opens no database.
  static auto& cache = processWide<std::shared_ptr<UrlCache>>(
      std::make_shared<UrlCache>(4u << 20, 20u << 20, std::nullopt));
  return cache;
}

}  // namespace

// The database: one table of entries, with a use counter for least-recently-used trimming.
struct UrlCache::Disk {
  sqlite3* db = nullptr;
  // A counter, not a time. It resumes from the highest used value in the table: after a stored
  // maximum of 41, the next store or disk read writes 42.
  std::int64_t clock = 0;

  // Also runs after a failed open, which can leave a handle that needs closing; closing null does
  // nothing. Statements must be finalized earlier, or sqlite3_close refuses.
  ~Disk() { sqlite3_close(db); }

  static std::unique_ptr<Disk> open(const std::string& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string file = folder + "/Cache.db";
    for (int attempt = 0; attempt < 2; ++attempt) {
      auto disk = std::make_unique<Disk>();
      // Opening can succeed on a damaged file because SQLite reads it lazily; the statements that
      // follow make it look at the content.
      if (sqlite3_open_v2(file.c_str(), &disk->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                          nullptr) == SQLITE_OK &&
          disk->exec("PRAGMA journal_mode=WAL") &&
          disk->exec("CREATE TABLE IF NOT EXISTS responses (key TEXT PRIMARY KEY, response BLOB "
                     "NOT NULL, data BLOB NOT NULL, size INTEGER NOT NULL, used INTEGER NOT "
                     "NULL)")) {
        disk->clock = disk->scalar("SELECT COALESCE(MAX(used), 0) FROM responses");
        // An empty table gives 0 and a failed query -1, so a negative clock means the table could
        // not be read.
        if (disk->clock >= 0) return disk;
      }
      // A damaged database is started afresh once; then the cache keeps memory only.
      disk.reset();
      // The handle is closed before its files go. The -wal and -shm companions are removed too, so
      // that a leftover log is not paired with a new database.
      std::filesystem::remove(file, ec);
      std::filesystem::remove(file + "-wal", ec);
      std::filesystem::remove(file + "-shm", ec);
    }
    return nullptr;
  }

  bool exec(const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
  }

  // Owns one prepared statement. If preparation fails, s stays null, which callers test through
  // operator bool before binding.
  struct Statement {
    sqlite3_stmt* s = nullptr;
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s, nullptr); }
    ~Statement() { sqlite3_finalize(s); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    // Ends the statement before its scope does; with s cleared, the destructor's finalize does
    // nothing.
    void finish() {
      sqlite3_finalize(s);
      s = nullptr;
    }
    explicit operator bool() const { return s != nullptr; }
  };

  std::int64_t scalar(const char* sql) {
    Statement st(db, sql);
    if (!st || sqlite3_step(st.s) != SQLITE_ROW) return -1;
    return sqlite3_column_int64(st.s, 0);
  }

  void put(const std::string& key, const UrlResponse& response, const Data& data) {
    Data encoded = encodeResponse(response);
    if (encoded.empty()) return;
    Statement st(db,
                 "INSERT OR REPLACE INTO responses (key, response, data, size, used) VALUES "
                 "(?, ?, ?, ?, ?)");
    if (!st) return;
    sqlite3_bind_text(st.s, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob64(st.s, 2, encoded.data(), encoded.size(), SQLITE_TRANSIENT);
    // The data column is NOT NULL and a null pointer would bind NULL, so an empty body is passed
    // as a non-null pointer with length 0.
    sqlite3_bind_blob64(st.s, 3, data.empty() ? "" : static_cast<const void*>(data.data()),
                        data.size(), SQLITE_TRANSIENT);
    sqlite3_bind_int64(st.s, 4, static_cast<sqlite3_int64>(data.size()));
    sqlite3_bind_int64(st.s, 5, ++clock);
    sqlite3_step(st.s);
  }

  CachedUrlResponsePtr get(const std::string& key) {
    Statement st(db, "SELECT response, data FROM responses WHERE key = ?");
    if (!st) return nullptr;
    sqlite3_bind_text(st.s, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(st.s) != SQLITE_ROW) return nullptr;
    auto blob = [&](int column) {
      const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(st.s, column));
      // SQLite returns null for a zero-length blob, which becomes empty Data here. The bytes are
      // copied because SQLite's buffer does not outlive the statement.
      return bytes ? Data(bytes, bytes + sqlite3_column_bytes(st.s, column)) : Data();
    };
    UrlResponsePtr response = decodeResponse(blob(0));
    Data data = blob(1);
    // Both columns are copied by now, so the read ends before remove or the update writes to the
    // same table.
    st.finish();
    if (!response) {  // unreadable: dropped
      remove(key);
      return nullptr;
    }
    Statement touch(db, "UPDATE responses SET used = ? WHERE key = ?");
    if (touch) {
      sqlite3_bind_int64(touch.s, 1, ++clock);
      sqlite3_bind_text(touch.s, 2, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
      sqlite3_step(touch.s);
    }
    return std::make_shared<const CachedUrlResponse>(std::move(response), std::move(data));
  }

  void remove(const std::string& key) {
    Statement st(db, "DELETE FROM responses WHERE key = ?");
    if (!st) return;
    sqlite3_bind_text(st.s, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_step(st.s);
  }

  std::int64_t usage() {
    // Counts body bytes, not keys or encoded responses. A failed query counts as 0, which also
    // ends the loop in trim.
    return std::max<std::int64_t>(0, scalar("SELECT COALESCE(SUM(size), 0) FROM responses"));
  }

  void trim(std::uint64_t capacity) {
    // With a capacity of 100 and rows of 60, 30 and 40 bytes from least to most recently used, the
    // sum of 130 costs the 60-byte row, and the loop stops at 70.
    while (static_cast<std::uint64_t>(usage()) > capacity) {
      if (!exec("DELETE FROM responses WHERE key = (SELECT key FROM responses ORDER BY used LIMIT "
                "1)"))
        return;
      // If no row was deleted the sum cannot fall, and the loop would not end.
      if (sqlite3_changes(db) == 0) return;
    }
  }
};

UrlCache::UrlCache(std::uint64_t memoryCapacity, std::uint64_t diskCapacity,
                   std::optional<std::string> diskPath)
    : diskPath_(std::move(diskPath)), memoryCapacity_(memoryCapacity), diskCapacity_(diskCapacity) {
  // On each early return disk_ stays null, and the other methods test it before use. A relative
  // path needs the app's home to be resolved.
  if (!diskPath_ || diskPath_->empty()) return;
  std::string folder = *diskPath_;
  if (folder.front() != '/') {
    auto home = AppHome::current();
    if (!home) return;
    folder = home->caches() + "/" + folder;
  }
  disk_ = Disk::open(folder);
}

UrlCache::~UrlCache() = default;

std::shared_ptr<UrlCache> UrlCache::sharedURLCache() {
  // The pointer is copied under the lock, so a caller keeps its cache even if setSharedURLCache
  // replaces it meanwhile.
  std::lock_guard lock(sharedMutex());
  return sharedSlot();
}

void UrlCache::setSharedURLCache(std::shared_ptr<UrlCache> cache) {
  if (!cache) return;
  std::lock_guard lock(sharedMutex());
  sharedSlot() = std::move(cache);
}

std::uint64_t UrlCache::memoryCapacity() const {
  std::lock_guard lock(mutex_);
  return memoryCapacity_;
}

void UrlCache::setMemoryCapacity(std::uint64_t bytes) {
  std::lock_guard lock(mutex_);
  memoryCapacity_ = bytes;
  trimLocked();
}

std::uint64_t UrlCache::diskCapacity() const {
  std::lock_guard lock(mutex_);
  return diskCapacity_;
}

void UrlCache::setDiskCapacity(std::uint64_t bytes) {
  std::lock_guard lock(mutex_);
  diskCapacity_ = bytes;
  if (disk_) disk_->trim(bytes);
}

std::uint64_t UrlCache::currentDiskUsage() const {
  std::lock_guard lock(mutex_);
  return disk_ ? static_cast<std::uint64_t>(disk_->usage()) : 0;
}

std::uint64_t UrlCache::maximumCachedBodySize() const {
  std::lock_guard lock(mutex_);
  // With 4194304 bytes in memory and 20971520 on disk this gives 1048576; without an open database
  // the disk figure is left out and it gives 209715.
  return std::max(memoryCapacity_, disk_ ? diskCapacity_ : 0) / 20;
}

std::uint64_t UrlCache::currentMemoryUsage() const {
  std::lock_guard lock(mutex_);
  return usage_;
}

std::string UrlCache::keyForRequest(const UrlRequest& request) const {
  // An empty key means the request is not cacheable, and the callers stop on it.
  if (!request.URL() || request.HTTPMethod() != "GET") return {};
  std::string key = request.URL()->absoluteString();
  // A fragment is not sent to the server, so /a?b=1#c and /a?b=1 share one entry.
  auto hash = key.find('#');
  if (hash != std::string::npos) key.resize(hash);
  return key;
}

CachedUrlResponsePtr UrlCache::cachedResponseForRequest(const UrlRequest& request) {
  // Computed before locking, so an override of keyForRequest may call the cache's public methods
  // without deadlock.
  std::string key = keyForRequest(request);
  if (key.empty()) return nullptr;
  std::lock_guard lock(mutex_);
  auto it = index_.find(key);
  if (it != index_.end()) {
    // Moves the node to the front without invalidating the iterator that index_ holds.
    lru_.splice(lru_.begin(), lru_, it->second);
    return it->second->second;
  }
  if (!disk_) return nullptr;
  CachedUrlResponsePtr found = disk_->get(key);
  // The disk may hold bodies too large for memory; those are returned without being kept there.
  if (found && found->data().size() <= memoryCapacity_ / 20) keepInMemoryLocked(key, found);
  return found;
}

void UrlCache::storeCachedResponse(CachedUrlResponsePtr response, const UrlRequest& request) {
  std::string key = keyForRequest(request);
  if (key.empty() || !response || response->storagePolicy() == UrlCacheStoragePolicy::NotAllowed ||
      !response->response()) {
    return;
  }
  std::lock_guard lock(mutex_);
  const std::uint64_t size = response->data().size();
  // The division is integral, so a capacity below 20 admits just empty bodies.
  const bool toDisk = disk_ && response->storagePolicy() == UrlCacheStoragePolicy::Allowed &&
                      size <= diskCapacity_ / 20;
  // A newer answer replaces the older in both stores, also where it is not kept itself.
  forgetInMemoryLocked(key);
  if (disk_) disk_->remove(key);
  if (toDisk) {
    // If this write fails the key has no row at all, since the older one is already gone.
    disk_->put(key, *response->response(), response->data());
    disk_->trim(diskCapacity_);
  }
  if (size <= memoryCapacity_ / 20) keepInMemoryLocked(key, std::move(response));
}

void UrlCache::keepInMemoryLocked(const std::string& key, CachedUrlResponsePtr response) {
  // An earlier entry must go first, or its bytes would stay in usage_ and its node would lose its
  // index entry.
  forgetInMemoryLocked(key);
  usage_ += response->data().size();
  lru_.emplace_front(key, std::move(response));
  index_[key] = lru_.begin();
  // The new entry is at the front and takes at most a twentieth of the capacity, so trimming from
  // the back stops before reaching it.
  trimLocked();
}

void UrlCache::forgetInMemoryLocked(const std::string& key) {
  auto it = index_.find(key);
  if (it == index_.end()) return;
  // The size is read through the node, so it is subtracted before the erase; the index entry goes
  // last because it holds the iterator to that node.
  usage_ -= it->second->second->data().size();
  lru_.erase(it->second);
  index_.erase(it);
}

void UrlCache::removeCachedResponseForRequest(const UrlRequest& request) {
  std::string key = keyForRequest(request);
  if (key.empty()) return;
  std::lock_guard lock(mutex_);
  forgetInMemoryLocked(key);
  if (disk_) disk_->remove(key);
}

void UrlCache::removeAllCachedResponses() {
  std::lock_guard lock(mutex_);
  // List, index and byte count describe the same entries and have to be reset together.
  lru_.clear();
  index_.clear();
  usage_ = 0;
  if (disk_) disk_->exec("DELETE FROM responses");
}

void UrlCache::trimLocked() {
  while (usage_ > memoryCapacity_ && !lru_.empty()) {
    usage_ -= lru_.back().second->data().size();
    // The key is read from the list node, so the index entry goes before pop_back destroys it.
    index_.erase(lru_.back().first);
    lru_.pop_back();
  }
}

}  // namespace ns
