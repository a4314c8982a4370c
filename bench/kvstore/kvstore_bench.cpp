// The key-value storage against a plain SQLite program running the same statements with the same
// pragmas (autocommit per statement, value files written in place), and the memory cache against
// a plain mutex-guarded LRU list and map, from 1, 4 and 8 threads.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "image/TQKVStorage.h"
#include "image/TQMemoryCache.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace {

std::string freshFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kvbench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
  return pattern;
}

struct Folder {
  std::string path = freshFolder();
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

std::string keyFor(int i) { return "https://images.example.com/avatars/2026/12/user-" + std::to_string(i) + ".png"; }

// ---------------------------------------------------------------------------------------------
// The plain SQLite program: the storage's statements, prepared once, nothing else.

class PlainStore {
 public:
  explicit PlainStore(const std::string& folder) : data_(folder + "/data") {
    std::filesystem::create_directories(data_);
    sqlite3_open((folder + "/manifest.sqlite").c_str(), &db_);
    sqlite3_exec(db_,
                 "pragma journal_mode = wal; pragma synchronous = normal; create table if not exists manifest "
                 "(key text, filename text, size integer, inline_data blob, modification_time integer, "
                 "last_access_time integer, extended_data blob, primary key(key)); create index if not exists "
                 "last_access_time_idx on manifest(last_access_time);",
                 nullptr, nullptr, nullptr);
    insert_ = prepare(
        "insert or replace into manifest (key, filename, size, inline_data, modification_time, last_access_time, "
        "extended_data) values (?1, ?2, ?3, ?4, ?5, ?6, ?7);");
    select_ = prepare(
        "select key, filename, size, inline_data, modification_time, last_access_time, extended_data from "
        "manifest where key = ?1;");
    touch_ = prepare("update manifest set last_access_time = ?1 where key = ?2;");
    oldest_ = prepare("select key, filename, size from manifest order by last_access_time asc limit ?1;");
    remove_ = prepare("delete from manifest where key = ?1;");
    count_ = prepare("select count(*) from manifest;");
  }
  ~PlainStore() {
    for (auto* stmt : {insert_, select_, touch_, oldest_, remove_, count_}) sqlite3_finalize(stmt);
    sqlite3_close(db_);
  }

  bool save(const std::string& key, const ns::Data& value, const std::string* filename) {
    if (filename) {
      std::FILE* file = std::fopen((data_ + "/" + *filename).c_str(), "wb");
      if (!file) return false;
      std::fwrite(value.data(), 1, value.size(), file);
      std::fclose(file);
    }
    sqlite3_reset(insert_);
    int now = static_cast<int>(time(nullptr));
    sqlite3_bind_text(insert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    if (filename) {
      sqlite3_bind_text(insert_, 2, filename->data(), static_cast<int>(filename->size()), SQLITE_STATIC);
      sqlite3_bind_null(insert_, 4);
    } else {
      sqlite3_bind_null(insert_, 2);
      sqlite3_bind_blob(insert_, 4, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
    }
    sqlite3_bind_int(insert_, 3, static_cast<int>(value.size()));
    sqlite3_bind_int(insert_, 5, now);
    sqlite3_bind_int(insert_, 6, now);
    sqlite3_bind_null(insert_, 7);
    return sqlite3_step(insert_) == SQLITE_DONE;
  }

  std::optional<ns::Data> get(const std::string& key) {
    sqlite3_reset(select_);
    sqlite3_bind_text(select_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    if (sqlite3_step(select_) != SQLITE_ROW) return std::nullopt;
    auto name = reinterpret_cast<const char*>(sqlite3_column_text(select_, 1));
    std::optional<ns::Data> value;
    if (name && *name) {
      std::FILE* file = std::fopen((data_ + "/" + name).c_str(), "rb");
      if (!file) return std::nullopt;
      ns::Data bytes(static_cast<std::size_t>(sqlite3_column_int(select_, 2)));
      std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
      std::fclose(file);
      if (got != bytes.size()) return std::nullopt;
      value = std::move(bytes);
    } else {
      auto blob = static_cast<const std::uint8_t*>(sqlite3_column_blob(select_, 3));
      value = ns::Data(blob, blob + sqlite3_column_bytes(select_, 3));
    }
    sqlite3_reset(select_);
    sqlite3_reset(touch_);
    sqlite3_bind_int(touch_, 1, static_cast<int>(time(nullptr)));
    sqlite3_bind_text(touch_, 2, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_step(touch_);
    return value;
  }

  bool trimToCount(int limit) {
    sqlite3_reset(count_);
    sqlite3_step(count_);
    long long total = sqlite3_column_int64(count_, 0);
    sqlite3_reset(count_);
    bool ok = true;
    while (total > limit && ok) {
      sqlite3_reset(oldest_);
      sqlite3_bind_int(oldest_, 1, 16);
      std::vector<std::pair<std::string, std::string>> rows;
      while (sqlite3_step(oldest_) == SQLITE_ROW) {
        auto key = reinterpret_cast<const char*>(sqlite3_column_text(oldest_, 0));
        auto name = reinterpret_cast<const char*>(sqlite3_column_text(oldest_, 1));
        rows.emplace_back(key, name ? name : "");
      }
      sqlite3_reset(oldest_);
      if (rows.empty()) break;
      for (auto& [key, name] : rows) {
        if (total <= limit) break;
        if (!name.empty()) std::remove((data_ + "/" + name).c_str());
        sqlite3_reset(remove_);
        sqlite3_bind_text(remove_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        ok = sqlite3_step(remove_) == SQLITE_DONE;
        total--;
        if (!ok) break;
      }
    }
    sqlite3_reset(remove_);
    sqlite3_wal_checkpoint(db_, nullptr);
    return ok;
  }

 private:
  sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr);
    return stmt;
  }

  std::string data_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* select_ = nullptr;
  sqlite3_stmt* touch_ = nullptr;
  sqlite3_stmt* oldest_ = nullptr;
  sqlite3_stmt* remove_ = nullptr;
  sqlite3_stmt* count_ = nullptr;
};

constexpr int kKeys = 64;

// Value sizes: 1 KiB and 20 KiB inline, 100 KiB in a file (the disk cache's default threshold).
bool inFile(std::size_t size) { return size > 20480; }

void BM_Save_Storage(benchmark::State& state) {
  Folder folder;
  auto storage = TQKVStorage::initWithPath(folder.path, TQKVStorageMode::Mixed);
  ns::Data value(static_cast<std::size_t>(state.range(0)), 0x42);
  int i = 0;
  for (auto _ : state) {
    std::string key = keyFor(i++ % kKeys);
    std::optional<std::string> name;
    if (inFile(value.size())) name = std::to_string(i % kKeys) + ".value";
    benchmark::DoNotOptimize(storage->saveItemWithKey(key, value, name, std::nullopt));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Save_PlainSqlite(benchmark::State& state) {
  Folder folder;
  PlainStore store(folder.path);
  ns::Data value(static_cast<std::size_t>(state.range(0)), 0x42);
  int i = 0;
  for (auto _ : state) {
    std::string key = keyFor(i++ % kKeys);
    std::string name = std::to_string(i % kKeys) + ".value";
    benchmark::DoNotOptimize(store.save(key, value, inFile(value.size()) ? &name : nullptr));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Get_Storage(benchmark::State& state) {
  Folder folder;
  auto storage = TQKVStorage::initWithPath(folder.path, TQKVStorageMode::Mixed);
  ns::Data value(static_cast<std::size_t>(state.range(0)), 0x42);
  for (int k = 0; k < kKeys; k++) {
    std::optional<std::string> name;
    if (inFile(value.size())) name = std::to_string(k) + ".value";
    storage->saveItemWithKey(keyFor(k), value, name, std::nullopt);
  }
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(storage->getItemValueForKey(keyFor(i++ % kKeys)));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Get_PlainSqlite(benchmark::State& state) {
  Folder folder;
  PlainStore store(folder.path);
  ns::Data value(static_cast<std::size_t>(state.range(0)), 0x42);
  for (int k = 0; k < kKeys; k++) {
    std::string name = std::to_string(k) + ".value";
    store.save(keyFor(k), value, inFile(value.size()) ? &name : nullptr);
  }
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(store.get(keyFor(i++ % kKeys)));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

constexpr int kTrimRows = 10000;

void BM_TrimRows_Storage(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    {
      Folder folder;
      auto storage = TQKVStorage::initWithPath(folder.path, TQKVStorageMode::Mixed);
      ns::Data value(100, 1);
      for (int k = 0; k < kTrimRows; k++) storage->saveItemWithKey(keyFor(k), value);
      state.ResumeTiming();
      benchmark::DoNotOptimize(storage->removeItemsToFitCount(1));
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
}

void BM_TrimRows_PlainSqlite(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    {
      Folder folder;
      PlainStore store(folder.path);
      ns::Data value(100, 1);
      for (int k = 0; k < kTrimRows; k++) store.save(keyFor(k), value, nullptr);
      state.ResumeTiming();
      benchmark::DoNotOptimize(store.trimToCount(1));
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
}

BENCHMARK(BM_Save_Storage)->Arg(1024)->Arg(20480)->Arg(102400);
BENCHMARK(BM_Save_PlainSqlite)->Arg(1024)->Arg(20480)->Arg(102400);
BENCHMARK(BM_Get_Storage)->Arg(1024)->Arg(20480)->Arg(102400);
BENCHMARK(BM_Get_PlainSqlite)->Arg(1024)->Arg(20480)->Arg(102400);
BENCHMARK(BM_TrimRows_Storage)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrimRows_PlainSqlite)->Iterations(5)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------------
// Memory caches: the same keys and the same shared values.

struct Payload : ns::Object {
  char bytes[256] = {};
};

class PlainLru {
 public:
  explicit PlainLru(std::size_t limit) : limit_(limit) {}
  std::shared_ptr<ns::Object> get(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto found = map_.find(key);
    if (found == map_.end()) return nullptr;
    list_.splice(list_.begin(), list_, found->second);
    return found->second->second;
  }
  void set(const std::string& key, std::shared_ptr<ns::Object> value) {
    std::shared_ptr<ns::Object> evicted;
    std::lock_guard lock(mutex_);
    auto found = map_.find(key);
    if (found != map_.end()) {
      found->second->second = std::move(value);
      list_.splice(list_.begin(), list_, found->second);
      return;
    }
    list_.emplace_front(key, std::move(value));
    map_.emplace(key, list_.begin());
    if (map_.size() > limit_) {
      evicted = std::move(list_.back().second);
      map_.erase(list_.back().first);
      list_.pop_back();
    }
  }

 private:
  using Entry = std::pair<std::string, std::shared_ptr<ns::Object>>;
  std::mutex mutex_;
  std::list<Entry> list_;
  std::unordered_map<std::string, std::list<Entry>::iterator> map_;
  std::size_t limit_;
};

constexpr int kCacheEntries = 10000;

const std::vector<std::string>& cacheKeys() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> k;
    for (int i = 0; i < 2 * kCacheEntries; i++) k.push_back(keyFor(i));
    return k;
  }();
  return keys;
}

const std::vector<std::shared_ptr<ns::Object>>& payloads() {
  static const std::vector<std::shared_ptr<ns::Object>> values = [] {
    std::vector<std::shared_ptr<ns::Object>> v;
    for (int i = 0; i < 2 * kCacheEntries; i++) v.push_back(std::make_shared<Payload>());
    return v;
  }();
  return values;
}

TQMemoryCache& sharedMemoryCache() {
  static std::shared_ptr<TQMemoryCache> cache = [] {
    auto c = TQMemoryCache::init();
    c->setCountLimit(kCacheEntries);
    for (int i = 0; i < kCacheEntries; i++) c->setObject(ns::Value(payloads()[i]), cacheKeys()[i]);
    return c;
  }();
  return *cache;
}

PlainLru& sharedPlainLru() {
  static PlainLru* lru = [] {
    auto* l = new PlainLru(kCacheEntries);
    for (int i = 0; i < kCacheEntries; i++) l->set(cacheKeys()[i], payloads()[i]);
    return l;
  }();
  return *lru;
}

// Keys spread over the threads: hits only (the first half of the keys is cached).
int hitIndex(std::uint64_t i, int thread) {
  return static_cast<int>((i * 7919 + static_cast<std::uint64_t>(thread) * 104729) % kCacheEntries);
}
// Sets over twice the cached range: about half of them evict.
int setIndex(std::uint64_t i, int thread) {
  return static_cast<int>((i * 7919 + static_cast<std::uint64_t>(thread) * 104729) % (2 * kCacheEntries));
}

void BM_MemoryGet_TQMemoryCache(benchmark::State& state) {
  auto& cache = sharedMemoryCache();
  const auto& keys = cacheKeys();
  std::uint64_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(cache.objectForKey(keys[hitIndex(i++, state.thread_index())]));
}

void BM_MemoryGet_PlainLru(benchmark::State& state) {
  auto& lru = sharedPlainLru();
  const auto& keys = cacheKeys();
  std::uint64_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(lru.get(keys[hitIndex(i++, state.thread_index())]));
}

// Evicted values are freed on a low-priority queue; draining it is part of the measured time.
void BM_MemorySet_TQMemoryCache(benchmark::State& state) {
  auto& cache = sharedMemoryCache();
  const auto& keys = cacheKeys();
  const auto& values = payloads();
  std::uint64_t i = 0;
  for (auto _ : state) {
    int index = setIndex(i++, state.thread_index());
    cache.setObject(ns::Value(values[index]), keys[index]);
  }
  ns::DispatchQueue::global(ns::QueuePriority::Low)->waitUntilIdle();
}

void BM_MemorySet_PlainLru(benchmark::State& state) {
  auto& lru = sharedPlainLru();
  const auto& keys = cacheKeys();
  const auto& values = payloads();
  std::uint64_t i = 0;
  for (auto _ : state) {
    int index = setIndex(i++, state.thread_index());
    lru.set(keys[index], values[index]);
  }
}

BENCHMARK(BM_MemoryGet_TQMemoryCache)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();
BENCHMARK(BM_MemoryGet_PlainLru)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();
BENCHMARK(BM_MemorySet_TQMemoryCache)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();
BENCHMARK(BM_MemorySet_PlainLru)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

}  // namespace
