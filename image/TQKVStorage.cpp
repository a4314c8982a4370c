#include "image/TQKVStorage.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <set>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Utf16.h"
#include "platform/foundation/Uuid.h"

namespace {

constexpr std::uint64_t kMaxErrorRetryCount = 8;
constexpr double kMinRetryTimeInterval = 2.0;
constexpr std::size_t kPathLengthMax = 960;
constexpr int kTrimBatch = 16;
constexpr int kRemoveAllBatch = 32;
constexpr const char* kDBFileName = "manifest.sqlite";
constexpr const char* kDBShmFileName = "manifest.sqlite-shm";
constexpr const char* kDBWalFileName = "manifest.sqlite-wal";
constexpr const char* kDataDirectoryName = "data";
constexpr const char* kTrashDirectoryName = "trash";
// Every opener of the folder holds a lock on this file (see openFolderLock).
constexpr const char* kLockFileName = "lock";

constexpr const char* kSchema =
    "pragma journal_mode = wal; pragma synchronous = normal; create table if not exists manifest "
    "(key text, filename text, size integer, inline_data blob, modification_time integer, "
    "last_access_time integer, extended_data blob, primary key(key)); create index if not exists "
    "last_access_time_idx on manifest(last_access_time);";

std::string appendPath(const std::string& base, const char* component) {
  if (!base.empty() && base.back() == '/') return base + component;
  return base + "/" + component;
}

// Media-clock seconds (the open back-off runs on it).
double mediaNow() {
  return ns::toSeconds(ns::Clock::current()->now().time_since_epoch());
}

// Wall-clock seconds since 1970, truncated to 32 bits as the table stores them.
std::int32_t wallNow() {
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
      ns::Clock::current()->wallNow().time_since_epoch());
  return static_cast<std::int32_t>(static_cast<std::int64_t>(seconds.count()));
}

std::int32_t clampToInt32(std::int64_t value) {
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(value);
}

// A value file name must stay inside the data folder.
bool isSafeFileName(const std::string& name) {
  if (name.empty() || name == ".") return false;
  if (name.find('/') != std::string::npos) return false;
  if (name.find("..") != std::string::npos) return false;
  if (name.find('\0') != std::string::npos) return false;
  return true;
}

// The longest file name the file systems take, in bytes.
constexpr std::size_t kFileNameMax = 255;
// "~" and eight hex digits: what sets a value file apart from another under the same name.
constexpr std::size_t kVariantSuffix = 9;

bool isVariantSuffix(std::string_view tail) {
  if (tail.size() != kVariantSuffix || tail[0] != '~') return false;
  return std::all_of(tail.begin() + 1, tail.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
  });
}

// The name without a suffix an earlier overwrite gave it, so names do not grow.
std::string plainName(const std::string& name) {
  if (name.size() > kVariantSuffix &&
      isVariantSuffix(std::string_view(name).substr(name.size() - kVariantSuffix))) {
    return name.substr(0, name.size() - kVariantSuffix);
  }
  return name;
}

// A name for a value whose requested name is taken (by the key's current file, which must stay
// until the row has moved off it): the plain name with a random suffix.
std::string variantName(const std::string& requested) {
  std::string base = plainName(requested);
  if (base.size() > kFileNameMax - kVariantSuffix) {
    base.resize(kFileNameMax - kVariantSuffix);
    // Not inside a UTF-8 sequence.
    while (!base.empty() && (static_cast<unsigned char>(base.back()) & 0xC0) == 0x80) base.pop_back();
    if (!base.empty() && (static_cast<unsigned char>(base.back()) & 0x80)) base.pop_back();
  }
  return base + "~" + ns::uuidStringLowercase().substr(0, kVariantSuffix - 1);
}

void bindText(sqlite3_stmt* stmt, int index, const std::string& text) {
  sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

void bindBlobOrNull(sqlite3_stmt* stmt, int index, const ns::Data* data) {
  if (data && !data->empty()) {
    sqlite3_bind_blob(stmt, index, data->data(), static_cast<int>(data->size()), SQLITE_STATIC);
  } else {
    sqlite3_bind_null(stmt, index);
  }
}

std::string columnText(sqlite3_stmt* stmt, int index) {
  auto text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, index));
  if (!text) return {};
  return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, index)));
}

std::optional<ns::Data> columnBlob(sqlite3_stmt* stmt, int index) {
  auto blob = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, index));
  int bytes = sqlite3_column_bytes(stmt, index);
  if (!blob || bytes <= 0) return std::nullopt;
  return ns::Data(blob, blob + bytes);
}

TQKVStorageItem itemFromStmt(sqlite3_stmt* stmt, bool withValue) {
  TQKVStorageItem item;
  int i = 0;
  item.key = columnText(stmt, i++);
  std::string filename = columnText(stmt, i++);
  if (!filename.empty()) item.filename = std::move(filename);
  item.size = sqlite3_column_int(stmt, i++);
  if (withValue) item.value = columnBlob(stmt, i++);
  item.modTime = sqlite3_column_int(stmt, i++);
  item.accessTime = sqlite3_column_int(stmt, i++);
  item.extendedData = columnBlob(stmt, i++);
  return item;
}

// Cached statements are reset when handed out again; resetting after use as well ends the read
// transaction at once, so checkpoints are not held back by an idle statement.
class StmtUse {
 public:
  explicit StmtUse(sqlite3_stmt* stmt) : stmt_(stmt) {}
  ~StmtUse() {
    if (stmt_) sqlite3_reset(stmt_);
  }
  StmtUse(const StmtUse&) = delete;
  StmtUse& operator=(const StmtUse&) = delete;

 private:
  sqlite3_stmt* stmt_;
};

// Key-list statements are prepared for one call and finalised after it.
class StmtOwner {
 public:
  explicit StmtOwner(sqlite3_stmt* stmt) : stmt_(stmt) {}
  ~StmtOwner() {
    if (stmt_) sqlite3_finalize(stmt_);
  }
  StmtOwner(const StmtOwner&) = delete;
  StmtOwner& operator=(const StmtOwner&) = delete;

 private:
  sqlite3_stmt* stmt_;
};

bool flockRetrying(int fd, int operation) {
  while (::flock(fd, operation) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

}  // namespace

void TQKVStorage::ValueFree::operator()(sqlite3_value* value) const { sqlite3_value_free(value); }

TQKVStorage::TQKVStorage() : path_(), type_(TQKVStorageMode::File) {
  ns::Exception::raise("TQKVStorage init error",
                       "Please use the designated initializer and pass the 'path' and 'type'.");
}

TQKVStorage::TQKVStorage(Private, std::string path, TQKVStorageMode type)
    : path_(std::move(path)),
      type_(type),
      dbPath_(appendPath(path_, kDBFileName)),
      dataPath_(appendPath(path_, kDataDirectoryName)),
      trashPath_(appendPath(path_, kTrashDirectoryName)),
      trashQueue_(ns::DispatchQueue::create("com.quillon.cache.disk.trash")) {}

std::shared_ptr<TQKVStorage> TQKVStorage::initWithPath(const std::string& path, TQKVStorageMode type) {
  if (path.empty() || ns::utf16::length(path) > kPathLengthMax) {
    ns::log("TQKVStorage init error: invalid path: [" + path + "].");
    return nullptr;
  }
  if (static_cast<std::uint64_t>(type) > static_cast<std::uint64_t>(TQKVStorageMode::Mixed)) {
    ns::log(ns::format("TQKVStorage init error: invalid type: %lu.",
                            static_cast<unsigned long>(type)));
    return nullptr;
  }

  auto storage = std::make_shared<TQKVStorage>(Private{}, path, type);
  auto& files = ns::FileManager::defaultManager();
  for (const std::string* folder : {&storage->path_, &storage->dataPath_, &storage->trashPath_}) {
    ns::IOError error;
    if (!files.createDirectoryAtPath(*folder, true, std::nullopt, &error)) {
      ns::log("TQKVStorage init error:" + error.message);
      return nullptr;
    }
  }

  // Alone, the store may heal and reset; beside other openers it must not: they may have a value
  // file in place whose row is still to come, or the database open.
  const bool alone = storage->openFolderLock();
  if (!storage->dbOpen() || !storage->dbInitialize()) {
    storage->dbClose();
    if (!alone) {
      ns::log("TQKVStorage init error: fail to open sqlite db.");
      return nullptr;
    }
    // A damaged database is dropped (its files deleted, the values moved to the trash) and
    // made again once.
    storage->reset();
    if (!storage->dbOpen() || !storage->dbInitialize()) {
      storage->dbClose();
      ns::log("TQKVStorage init error: fail to open sqlite db.");
      return nullptr;
    }
  }
  if (alone) {
    storage->healAtOpen();
    storage->shareFolderLock();
  }
  storage->fileEmptyTrashInBackground();
  return storage;
}

TQKVStorage::~TQKVStorage() {
  dbClose();
  if (lockFd_ >= 0) ::close(lockFd_);  // lets the next opener heal
}

bool TQKVStorage::openFolderLock() {
  lockFd_ = ::open(appendPath(path_, kLockFileName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lockFd_ < 0) return false;
  if (flockRetrying(lockFd_, LOCK_EX | LOCK_NB)) return true;
  // Another opener is live: share the lock with it. While one that is alone heals, this waits,
  // so nothing is written under a heal.
  if (errno == EWOULDBLOCK && flockRetrying(lockFd_, LOCK_SH)) return false;
  // No lock to be had on this file system: no opener can tell it is alone, so none heals.
  ::close(lockFd_);
  lockFd_ = -1;
  return false;
}

bool TQKVStorage::holdFolderAlone() {
  if (lockFd_ < 0) return false;
  if (flockRetrying(lockFd_, LOCK_EX | LOCK_NB)) return true;
  // A refused change may have let go of the shared lock: take it again.
  shareFolderLock();
  return false;
}

void TQKVStorage::shareFolderLock() {
  // The change from exclusive to shared lets go for a moment; an opener that takes the lock
  // exclusively then heals before this store has written anything, and this one waits for it.
  if (flockRetrying(lockFd_, LOCK_SH)) return;
  ns::log("TQKVStorage error: the folder lock was lost.");
  ::close(lockFd_);
  lockFd_ = -1;
}

void TQKVStorage::logError(const char* func, int line, const char* what, int code, bool withMessage) {
  if (!errorLogsEnabled_) return;
  if (withMessage) {
    const char* message = db_ ? sqlite3_errmsg(db_) : "";
    ns::log(ns::format("%s line:%d %s (%d): %s", func, line, what, code, message));
  } else {
    ns::log(ns::format("%s line:%d %s (%d).", func, line, what, code));
  }
}

// ---------------------------------------------------------------------------------------------
// Connection

bool TQKVStorage::dbOpen() {
  if (db_) return true;
  int result = sqlite3_open(dbPath_.c_str(), &db_);
  if (result == SQLITE_OK) {
    dbStmtCache_.clear();
    dbLastOpenErrorTime_ = 0;
    dbOpenErrorCount_ = 0;
    return true;
  }
  sqlite3_close(db_);  // a failed open may still hand back a handle
  db_ = nullptr;
  dbStmtCache_.clear();
  dbLastOpenErrorTime_ = mediaNow();
  dbOpenErrorCount_++;
  logError("-[TQKVStorage _dbOpen]", __LINE__, "sqlite open failed", result, false);
  return false;
}

bool TQKVStorage::dbClose() {
  if (!db_) return true;
  for (auto& entry : dbStmtCache_) sqlite3_finalize(entry.second);
  dbStmtCache_.clear();

  bool retry = false;
  bool stmtFinalized = false;
  int result;
  do {
    retry = false;
    result = sqlite3_close(db_);
    if (result == SQLITE_BUSY || result == SQLITE_LOCKED) {
      if (!stmtFinalized) {
        stmtFinalized = true;
        while (sqlite3_stmt* stmt = sqlite3_next_stmt(db_, nullptr)) {
          sqlite3_finalize(stmt);
          retry = true;
        }
      }
    } else if (result != SQLITE_OK) {
      logError("-[TQKVStorage _dbClose]", __LINE__, "sqlite close failed", result, false);
    }
  } while (retry);
  if (result == SQLITE_BUSY || result == SQLITE_LOCKED) {
    // Still busy: let SQLite free the connection once whatever holds it lets go.
    sqlite3_close_v2(db_);
  }
  db_ = nullptr;
  return true;
}

bool TQKVStorage::dbCheck() {
  if (db_) return true;
  if (dbOpenErrorCount_ < kMaxErrorRetryCount &&
      mediaNow() - dbLastOpenErrorTime_ > kMinRetryTimeInterval) {
    return dbOpen() && dbInitialize();
  }
  return false;
}

bool TQKVStorage::dbInitialize() { return dbExecute(kSchema); }

void TQKVStorage::dbCheckpoint() {
  if (!dbCheck()) return;
  sqlite3_wal_checkpoint(db_, nullptr);
}

bool TQKVStorage::dbExecute(const std::string& sql) {
  if (sql.empty() || !dbCheck()) return false;
  char* error = nullptr;
  int result = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error);
  if (error) {
    if (errorLogsEnabled_) {
      ns::log(ns::format("%s line:%d sqlite exec error (%d): %s", "-[TQKVStorage _dbExecute:]",
                              __LINE__, result, error));
    }
    sqlite3_free(error);
  }
  return result == SQLITE_OK;
}

sqlite3_stmt* TQKVStorage::dbPrepareStmt(std::string_view sql) {
  if (!dbCheck() || sql.empty()) return nullptr;
  auto found = dbStmtCache_.find(sql);
  if (found != dbStmtCache_.end()) {
    sqlite3_reset(found->second);
    return found->second;
  }
  sqlite3_stmt* stmt = nullptr;
  int result = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (result != SQLITE_OK) {
    logError("-[TQKVStorage _dbPrepareStmt:]", __LINE__, "sqlite stmt prepare error", result, true);
    return nullptr;
  }
  dbStmtCache_.emplace(std::string(sql), stmt);
  return stmt;
}

std::string TQKVStorage::dbJoinedKeys(std::size_t count) const {
  std::string joined;
  joined.reserve(count * 2);
  for (std::size_t i = 0; i < count; i++) {
    if (i) joined += ',';
    joined += '?';
  }
  return joined;
}

void TQKVStorage::dbBindJoinedKeys(const std::vector<std::string>& keys, sqlite3_stmt* stmt,
                                   int fromIndex) const {
  for (std::size_t i = 0; i < keys.size(); i++) bindText(stmt, fromIndex + static_cast<int>(i), keys[i]);
}

// ---------------------------------------------------------------------------------------------
// Rows

bool TQKVStorage::dbSave(const std::string& key, const ns::Data& value,
                         const std::optional<std::string>& filename,
                         const std::optional<ns::Data>& extendedData) {
  sqlite3_stmt* stmt = dbPrepareStmt(
      "insert or replace into manifest (key, filename, size, inline_data, modification_time, "
      "last_access_time, extended_data) values (?1, ?2, ?3, ?4, ?5, ?6, ?7);");
  if (!stmt) return false;
  StmtUse use(stmt);
  std::int32_t now = wallNow();
  bindText(stmt, 1, key);
  if (filename) {
    bindText(stmt, 2, *filename);
  } else {
    sqlite3_bind_null(stmt, 2);
  }
  sqlite3_bind_int(stmt, 3, static_cast<int>(value.size()));
  bindBlobOrNull(stmt, 4, filename ? nullptr : &value);
  sqlite3_bind_int(stmt, 5, now);
  sqlite3_bind_int(stmt, 6, now);
  bindBlobOrNull(stmt, 7, extendedData ? &*extendedData : nullptr);
  int result = sqlite3_step(stmt);
  if (result != SQLITE_DONE) {
    logError("-[TQKVStorage _dbSaveWithKey:value:fileName:extendedData:]", __LINE__,
             "sqlite insert error", result, true);
    return false;
  }
  return true;
}

bool TQKVStorage::dbUpdateAccessTime(const std::string& key) {
  sqlite3_stmt* stmt = dbPrepareStmt("update manifest set last_access_time = ?1 where key = ?2;");
  if (!stmt) return false;
  StmtUse use(stmt);
  sqlite3_bind_int(stmt, 1, wallNow());
  bindText(stmt, 2, key);
  int result = sqlite3_step(stmt);
  if (result != SQLITE_DONE) {
    logError("-[TQKVStorage _dbUpdateAccessTimeWithKey:]", __LINE__, "sqlite update error", result, true);
    return false;
  }
  return true;
}

bool TQKVStorage::dbUpdateAccessTimes(const std::vector<std::string>& keys) {
  if (!dbCheck()) return false;
  std::string sql = ns::format("update manifest set last_access_time = %d where key in (%@);",
                               wallNow(), dbJoinedKeys(keys.size()));
  sqlite3_stmt* stmt = nullptr;
  int result = sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr);
  if (result != SQLITE_OK) {
    logError("-[TQKVStorage _dbUpdateAccessTimeWithKeys:]", __LINE__, "sqlite stmt prepare error", result, true);
    return false;
  }
  StmtOwner owner(stmt);
  dbBindJoinedKeys(keys, stmt, 1);
  result = sqlite3_step(stmt);
  if (result != SQLITE_DONE) {
    logError("-[TQKVStorage _dbUpdateAccessTimeWithKeys:]", __LINE__, "sqlite update error", result, true);
    return false;
  }
  return true;
}

bool TQKVStorage::dbDeleteItem(const std::string& key, std::vector<std::string>* filenames) {
  sqlite3_stmt* stmt = dbPrepareStmt("delete from manifest where key = ?1 returning filename;");
  if (!stmt) return false;
  StmtUse use(stmt);
  bindText(stmt, 1, key);
  return dbStepDelete(stmt, filenames, "-[TQKVStorage _dbDeleteItemWithKey:]", __LINE__, "db delete error");
}

bool TQKVStorage::dbDeleteItems(const std::vector<std::string>& keys, std::vector<std::string>* filenames) {
  if (!dbCheck()) return false;
  std::string sql =
      ns::format("delete from manifest where key in (%@) returning filename;", dbJoinedKeys(keys.size()));
  sqlite3_stmt* stmt = nullptr;
  int result = sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr);
  if (result != SQLITE_OK) {
    logError("-[TQKVStorage _dbDeleteItemWithKeys:]", __LINE__, "sqlite stmt prepare error", result, true);
    return false;
  }
  StmtOwner owner(stmt);
  dbBindJoinedKeys(keys, stmt, 1);
  return dbStepDelete(stmt, filenames, "-[TQKVStorage _dbDeleteItemWithKeys:]", __LINE__, "sqlite delete error");
}

bool TQKVStorage::dbDeleteItemsWithSizeLargerThan(std::int32_t size, std::vector<std::string>* filenames) {
  sqlite3_stmt* stmt = dbPrepareStmt("delete from manifest where size > ?1 returning filename;");
  if (!stmt) return false;
  StmtUse use(stmt);
  sqlite3_bind_int(stmt, 1, size);
  return dbStepDelete(stmt, filenames, "-[TQKVStorage _dbDeleteItemsWithSizeLargerThan:]", __LINE__,
                      "sqlite delete error");
}

bool TQKVStorage::dbDeleteItemsWithTimeEarlierThan(std::int32_t time, std::vector<std::string>* filenames) {
  sqlite3_stmt* stmt = dbPrepareStmt("delete from manifest where last_access_time < ?1 returning filename;");
  if (!stmt) return false;
  StmtUse use(stmt);
  sqlite3_bind_int(stmt, 1, time);
  return dbStepDelete(stmt, filenames, "-[TQKVStorage _dbDeleteItemsWithTimeEarlierThan:]", __LINE__,
                      "sqlite delete error");
}

bool TQKVStorage::dbStepDelete(sqlite3_stmt* stmt, std::vector<std::string>* filenames, const char* func,
                               int line, const char* what) {
  std::vector<std::string> names;
  int result;
  while ((result = sqlite3_step(stmt)) == SQLITE_ROW) {
    std::string name = columnText(stmt, 0);
    if (!name.empty()) names.push_back(std::move(name));
  }
  // Only a finished step is a success: a busy, full or failing database must not read as done.
  if (result != SQLITE_DONE) {
    logError(func, line, what, result, true);
    return false;
  }
  if (filenames) filenames->insert(filenames->end(), names.begin(), names.end());
  return true;
}

bool TQKVStorage::dbDeleteRowid(std::int64_t rowid, std::vector<std::string>* filenames) {
  sqlite3_stmt* stmt = dbPrepareStmt("delete from manifest where rowid = ?1 returning filename;");
  if (!stmt) return false;
  StmtUse use(stmt);
  sqlite3_bind_int64(stmt, 1, rowid);
  return dbStepDelete(stmt, filenames, "-[TQKVStorage _dbDeleteItemWithKey:]", __LINE__, "db delete error");
}

bool TQKVStorage::dbKeepFreedFiles(std::vector<std::string>& filenames) {
  std::vector<std::string> freed;
  for (auto& name : filenames) {
    int count = dbGetFilenameCount(name);
    if (count < 0) return false;
    if (count == 0 && fileExists(name) &&
        std::find(freed.begin(), freed.end(), name) == freed.end()) {
      freed.push_back(std::move(name));
    }
  }
  filenames = std::move(freed);
  return true;
}

bool TQKVStorage::dbDeleteInTransaction(bool immediate, const std::function<bool(std::vector<std::string>*)>& work,
                                        std::vector<std::string>* filenames) {
  // A deferred begin takes the write lock with the first delete, so a busy database fails that
  // delete (and is logged as such); one that reads first must hold the lock from the start.
  if (!dbExecute(immediate ? "begin immediate;" : "begin;")) return false;
  std::vector<std::string> names;
  bool done = work(&names) && (type_ == TQKVStorageMode::SQLite || dbKeepFreedFiles(names));
  if (done) {
    stepDone("rows removed");
    done = dbExecute("commit;");
  }
  if (!done) {
    dbExecute("rollback;");
    return false;
  }
  stepDone("rows committed");
  // In sqlite mode no file is the store's to delete.
  if (filenames && type_ != TQKVStorageMode::SQLite) {
    filenames->insert(filenames->end(), names.begin(), names.end());
  }
  return true;
}

bool TQKVStorage::removeRowsThenFiles(const std::function<bool(std::vector<std::string>*)>& work) {
  std::vector<std::string> names;
  if (!dbDeleteInTransaction(false, work, &names)) return false;
  stepDone("row removed");
  for (const auto& name : names) fileDelete(name);
  return true;
}

int TQKVStorage::dbRemoveOldest(int limit, TrimMeasure measure, std::int64_t fit,
                                std::vector<std::string>* filenames) {
  int removed = 0;
  bool done = dbDeleteInTransaction(
      true,
      [&](std::vector<std::string>* names) {
        std::int64_t total =
            measure == TrimMeasure::Bytes ? dbGetTotalItemSize() : dbGetTotalItemCount();
        if (total < 0) return false;
        auto rows = dbGetItemSizeInfoOrderByTimeAsc(limit);
        if (!rows) return false;
        stepDone("rows read");
        for (const auto& row : *rows) {
          if (total <= fit) break;
          if (!dbDeleteRowid(row.rowid, names)) return false;
          removed++;
          total -= measure == TrimMeasure::Bytes ? row.item.size : 1;
        }
        return true;
      },
      filenames);
  return done ? removed : -1;
}

std::optional<std::vector<TQKVStorage::CountedRow>> TQKVStorage::dbGetCountedRows() {
  sqlite3_stmt* stmt = dbPrepareStmt(
      "select rowid, key, filename, size, modification_time from manifest order by "
      "last_access_time asc;");
  if (!stmt) return std::nullopt;
  StmtUse use(stmt);
  std::vector<CountedRow> rows;
  int result;
  while ((result = sqlite3_step(stmt)) == SQLITE_ROW) {
    CountedRow row;
    row.rowid = sqlite3_column_int64(stmt, 0);
    for (std::size_t i = 0; i < row.columns.size(); i++) {
      // A copy of the stored value as it is (its type too), so the delete compares like with like.
      row.columns[i].reset(sqlite3_value_dup(sqlite3_column_value(stmt, static_cast<int>(i) + 1)));
      if (!row.columns[i]) return std::nullopt;
    }
    rows.push_back(std::move(row));
  }
  if (result != SQLITE_DONE) {
    logError("-[TQKVStorage _dbGetCountedRows]", __LINE__, "sqlite query error", result, true);
    return std::nullopt;
  }
  return rows;
}

bool TQKVStorage::dbDeleteCountedRow(const CountedRow& row, std::vector<std::string>* filenames) {
  sqlite3_stmt* stmt = dbPrepareStmt(
      "delete from manifest where rowid = ?1 and key is ?2 and filename is ?3 and size is ?4 and "
      "modification_time is ?5 returning filename;");
  if (!stmt) return false;
  StmtUse use(stmt);
  sqlite3_bind_int64(stmt, 1, row.rowid);
  for (std::size_t i = 0; i < row.columns.size(); i++) {
    sqlite3_bind_value(stmt, static_cast<int>(i) + 2, row.columns[i].get());
  }
  return dbStepDelete(stmt, filenames, "-[TQKVStorage _dbDeleteCountedRow:]", __LINE__,
                      "sqlite delete error");
}

TQKVStorage::ReadRow TQKVStorage::readRowFromStmt(sqlite3_stmt* stmt, bool withValue) {
  ReadRow row;
  row.item = itemFromStmt(stmt, withValue);
  row.rowid = sqlite3_column_int64(stmt, withValue ? 7 : 6);
  return row;
}

std::optional<TQKVStorage::ReadRow> TQKVStorage::dbGetItem(const std::string& key, bool withValue) {
  const char* sql = withValue
                        ? "select key, filename, size, inline_data, modification_time, last_access_time, "
                          "extended_data, rowid from manifest where key = ?1;"
                        : "select key, filename, size, modification_time, last_access_time, "
                          "extended_data, rowid from manifest where key = ?1;";
  sqlite3_stmt* stmt = dbPrepareStmt(sql);
  if (!stmt) return std::nullopt;
  StmtUse use(stmt);
  bindText(stmt, 1, key);
  int result = sqlite3_step(stmt);
  if (result == SQLITE_ROW) return readRowFromStmt(stmt, withValue);
  if (result != SQLITE_DONE) {
    logError("-[TQKVStorage _dbGetItemWithKey:excludeInlineData:]", __LINE__, "sqlite query error", result, true);
  }
  return std::nullopt;
}

std::optional<std::vector<TQKVStorage::ReadRow>> TQKVStorage::dbGetItems(const std::vector<std::string>& keys,
                                                                         bool withValue) {
  if (!dbCheck()) return std::nullopt;
  std::string sql =
      withValue ? ns::format("select key, filename, size, inline_data, modification_time, last_access_time, "
                             "extended_data, rowid from manifest where key in (%@)",
                             dbJoinedKeys(keys.size()))
                : ns::format("select key, filename, size, modification_time, last_access_time, "
                             "extended_data, rowid from manifest where key in (%@);",
                             dbJoinedKeys(keys.size()));
  sqlite3_stmt* stmt = nullptr;
  int result = sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr);
  if (result != SQLITE_OK) {
    logError("-[TQKVStorage _dbGetItemWithKeys:excludeInlineData:]", __LINE__, "sqlite stmt prepare error",
             result, true);
    return std::nullopt;
  }
  StmtOwner owner(stmt);
  dbBindJoinedKeys(keys, stmt, 1);
  std::vector<ReadRow> items;
  while ((result = sqlite3_step(stmt)) == SQLITE_ROW) items.push_back(readRowFromStmt(stmt, withValue));
  if (result != SQLITE_DONE) {
    logError("-[TQKVStorage _dbGetItemWithKeys:excludeInlineData:]", __LINE__, "sqlite query error", result, true);
    return std::nullopt;
  }
  return items;
}

std::optional<ns::Data> TQKVStorage::dbGetValue(const std::string& key) {
  sqlite3_stmt* stmt = dbPrepareStmt("select inline_data from manifest where key = ?1;");
  if (!stmt) return std::nullopt;
  StmtUse use(stmt);
  bindText(stmt, 1, key);
  int result = sqlite3_step(stmt);
  if (result == SQLITE_ROW) return columnBlob(stmt, 0);
  if (result != SQLITE_DONE) {
    logError("-[TQKVStorage _dbGetValueWithKey:]", __LINE__, "sqlite query error", result, true);
  }
  return std::nullopt;
}

std::optional<std::string> TQKVStorage::dbGetFilename(const std::string& key) {
  sqlite3_stmt* stmt = dbPrepareStmt("select filename from manifest where key = ?1;");
  if (!stmt) return std::nullopt;
  StmtUse use(stmt);
  bindText(stmt, 1, key);
  int result = sqlite3_step(stmt);
  if (result == SQLITE_ROW) {
    std::string name = columnText(stmt, 0);
    if (!name.empty()) return name;
  } else if (result != SQLITE_DONE) {
    logError("-[TQKVStorage _dbGetFilenameWithKey:]", __LINE__, "sqlite query error", result, true);
  }
  return std::nullopt;
}

std::optional<std::vector<TQKVStorageItem>> TQKVStorage::dbGetAllFileRows() {
  sqlite3_stmt* stmt = dbPrepareStmt("select key, filename, size from manifest where filename is not null;");
  if (!stmt) return std::nullopt;
  StmtUse use(stmt);
  std::vector<TQKVStorageItem> rows;
  int result;
  while ((result = sqlite3_step(stmt)) == SQLITE_ROW) {
    TQKVStorageItem row;
    row.key = columnText(stmt, 0);
    row.filename = columnText(stmt, 1);
    row.size = sqlite3_column_int(stmt, 2);
    rows.push_back(std::move(row));
  }
  if (result != SQLITE_DONE) {
    logError("-[TQKVStorage _dbGetAllFileRows]", __LINE__, "sqlite query error", result, true);
    return std::nullopt;
  }
  return rows;
}

int TQKVStorage::dbGetFilenameCount(const std::string& name) {
  sqlite3_stmt* stmt = dbPrepareStmt("select count(*) from manifest where filename = ?1;");
  if (!stmt) return -1;
  StmtUse use(stmt);
  bindText(stmt, 1, name);
  int result = sqlite3_step(stmt);
  if (result != SQLITE_ROW) {
    logError("-[TQKVStorage _dbGetFilenameCount:]", __LINE__, "sqlite query error", result, true);
    return -1;
  }
  return sqlite3_column_int(stmt, 0);
}

std::optional<std::vector<TQKVStorage::ReadRow>> TQKVStorage::dbGetItemSizeInfoOrderByTimeAsc(int limit) {
  sqlite3_stmt* stmt = dbPrepareStmt(
      "select key, filename, size, modification_time, rowid from manifest order by last_access_time asc "
      "limit ?1;");
  if (!stmt) return std::nullopt;
  StmtUse use(stmt);
  sqlite3_bind_int(stmt, 1, limit);
  std::vector<ReadRow> items;
  int result;
  while ((result = sqlite3_step(stmt)) == SQLITE_ROW) {
    ReadRow row;
    row.item.key = columnText(stmt, 0);
    std::string filename = columnText(stmt, 1);
    if (!filename.empty()) row.item.filename = std::move(filename);
    row.item.size = sqlite3_column_int(stmt, 2);
    row.item.modTime = sqlite3_column_int(stmt, 3);
    row.rowid = sqlite3_column_int64(stmt, 4);
    items.push_back(std::move(row));
  }
  if (result != SQLITE_DONE) {
    logError("-[TQKVStorage _dbGetItemSizeInfoOrderByTimeAscWithLimit:]", __LINE__, "sqlite query error",
             result, true);
    return std::nullopt;
  }
  return items;
}

int TQKVStorage::dbGetItemCount(const std::string& key) {
  sqlite3_stmt* stmt = dbPrepareStmt("select count(key) from manifest where key = ?1;");
  if (!stmt) return -1;
  StmtUse use(stmt);
  bindText(stmt, 1, key);
  int result = sqlite3_step(stmt);
  if (result != SQLITE_ROW) {
    logError("-[TQKVStorage _dbGetItemCountWithKey:]", __LINE__, "sqlite query error", result, true);
    return -1;
  }
  return sqlite3_column_int(stmt, 0);
}

std::int64_t TQKVStorage::dbGetTotalItemSize() {
  sqlite3_stmt* stmt = dbPrepareStmt("select sum(size) from manifest;");
  if (!stmt) return -1;
  StmtUse use(stmt);
  int result = sqlite3_step(stmt);
  if (result != SQLITE_ROW) {
    logError("-[TQKVStorage _dbGetTotalItemSize]", __LINE__, "sqlite query error", result, true);
    return -1;
  }
  // Summed in 64 bits: past 2 GiB a 32-bit read would wrap negative and look like a failure.
  return sqlite3_column_int64(stmt, 0);
}

std::int64_t TQKVStorage::dbGetTotalItemCount() {
  sqlite3_stmt* stmt = dbPrepareStmt("select count(*) from manifest;");
  if (!stmt) return -1;
  StmtUse use(stmt);
  int result = sqlite3_step(stmt);
  if (result != SQLITE_ROW) {
    logError("-[TQKVStorage _dbGetTotalItemCount]", __LINE__, "sqlite query error", result, true);
    return -1;
  }
  return sqlite3_column_int64(stmt, 0);
}

// ---------------------------------------------------------------------------------------------
// Files

std::optional<std::string> TQKVStorage::fileWrite(const std::string& name, const ns::Data& data) {
  // Written under a temporary name, then given a name no file has yet: a crash or a full disk
  // mid-write leaves no shorter file under a value's name, and no file a row names is replaced.
  std::string temp = dataPath_ + "/.tmp-XXXXXX";
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  const std::uint8_t* bytes = data.data();
  std::size_t left = data.size();
  bool ok = true;
  while (left > 0) {
    ssize_t written = ::write(fd, bytes, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    bytes += written;
    left -= static_cast<std::size_t>(written);
  }
  if (::fchmod(fd, 0644) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (ok) {
    stepDone("temporary file written");
    for (int attempt = 0; attempt < 8; attempt++) {
      const std::string placed = attempt == 0                              ? name
                                 : attempt == 1 && plainName(name) != name ? plainName(name)
                                                                           : variantName(name);
      // A row whose file has gone missing still holds its name: the delete of that row, by any
      // opener, would take a file placed under it.
      int rows = dbGetFilenameCount(placed);
      if (rows < 0) break;
      if (rows > 0) continue;
      std::string target = dataPath_ + "/" + placed;
      if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return placed;
      if (errno == EINVAL || errno == ENOSYS) {
        // A file system without the no-replace rename: a hard link refuses an existing name too.
        if (::link(temp.c_str(), target.c_str()) == 0) {
          ::unlink(temp.c_str());
          return placed;
        }
      }
      if (errno != EEXIST) break;
    }
  }
  ::unlink(temp.c_str());
  return std::nullopt;
}

std::optional<ns::Data> TQKVStorage::fileRead(const std::string& name) {
  if (!isSafeFileName(name)) return std::nullopt;
  std::string target = dataPath_ + "/" + name;
  int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > INT32_MAX) {
    ::close(fd);
    return std::nullopt;
  }
  ns::Data data(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t got = ::read(fd, data.data() + done, data.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  ::close(fd);
  if (done != data.size()) return std::nullopt;
  return data;
}

bool TQKVStorage::fileExists(const std::string& name) {
  if (!isSafeFileName(name)) return false;
  struct stat info;
  // Only a name known to be free counts as absent: an error of another kind keeps the file.
  return ::lstat((dataPath_ + "/" + name).c_str(), &info) == 0 || errno != ENOENT;
}

bool TQKVStorage::fileDelete(const std::string& name) {
  if (!isSafeFileName(name)) return false;
  std::string target = dataPath_ + "/" + name;
  return ::unlink(target.c_str()) == 0;
}

bool TQKVStorage::fileMoveAllToTrash() {
  auto& files = ns::FileManager::defaultManager();
  files.createDirectoryAtPath(trashPath_, true);
  std::string destination = appendPath(trashPath_, ns::uuidString().c_str());
  files.moveItemAtPath(dataPath_, destination);
  // The data folder is made again even when the move failed (a folder deleted behind the
  // store's back), so later saves have somewhere to go.
  return files.createDirectoryAtPath(dataPath_, true);
}

void TQKVStorage::fileEmptyTrashInBackground() {
  std::string trash = trashPath_;
  trashQueue_->async([trash] {
    auto& files = ns::FileManager::defaultManager();
    auto entries = files.contentsOfDirectoryAtPath(trash);
    if (!entries) return;
    for (const auto& entry : *entries) files.removeItemAtPath(trash + "/" + entry);
  });
}

void TQKVStorage::reset() {
  auto& files = ns::FileManager::defaultManager();
  files.removeItemAtPath(appendPath(path_, kDBFileName));
  files.removeItemAtPath(appendPath(path_, kDBShmFileName));
  files.removeItemAtPath(appendPath(path_, kDBWalFileName));
  fileMoveAllToTrash();
  fileEmptyTrashInBackground();
}

bool TQKVStorage::loadFileValue(ReadRow& row, bool withValue) {
  if (!row.item.filename) return true;
  stepDone("row read");
  row.item.value = fileRead(*row.item.filename);
  if (holdsWholeValue(row.item)) return true;
  row.item.value.reset();
  // Another opener may write the key between this read and the delete, even under the same file
  // name, size and second: what goes is decided again from the row and its file as they stand
  // under the write lock, where no other write can come in.
  stepDone("value file broken");
  std::optional<ReadRow> current;
  std::vector<std::string> names;
  bool done = dbDeleteInTransaction(true, [&](std::vector<std::string>* removed) {
    current = dbGetItem(row.item.key, withValue);
    if (!current || !current->item.filename) return true;  // gone, or inline now
    current->item.value = fileRead(*current->item.filename);
    if (holdsWholeValue(current->item)) return true;
    const std::int64_t rowid = current->rowid;
    current.reset();
    return dbDeleteRowid(rowid, removed);
  }, &names);
  for (const auto& name : names) fileDelete(name);
  if (!done || !current) return false;
  row = std::move(*current);
  return true;
}

bool TQKVStorage::holdsWholeValue(const TQKVStorageItem& item) {
  // Each write has a file of its own, whole before its row names it, so a file that is missing,
  // empty or of another length than the row is not this row's value.
  return item.value && !item.value->empty() && static_cast<std::int32_t>(item.value->size()) == item.size;
}

void TQKVStorage::healAtOpen() {
  auto rows = dbGetAllFileRows();
  if (!rows) return;  // without the table's view nothing can be told stray
  std::map<std::string, std::uintmax_t> files;
  std::error_code error;
  for (std::filesystem::directory_iterator it(dataPath_, error), end; !error && it != end; it.increment(error)) {
    std::error_code sizeError;
    std::uintmax_t size = it->is_regular_file(sizeError) ? it->file_size(sizeError) : 0;
    files.emplace(it->path().filename().string(), sizeError ? 0 : size);
  }
  if (error) return;

  // Rows whose file is missing or of another length lost their value (to a hand outside the
  // store, or to a write cut off by an older version); in sqlite mode files are not looked at.
  std::set<std::string> named;
  for (const auto& row : *rows) {
    // An empty name is no file: the row's value is inline (as another writer may store it).
    if (row.filename->empty()) continue;
    auto file = files.find(*row.filename);
    bool whole = file != files.end() && row.size > 0 && file->second == static_cast<std::uintmax_t>(row.size);
    if (whole || type_ == TQKVStorageMode::SQLite) {
      named.insert(*row.filename);
    } else {
      dbDeleteItem(row.key);
    }
  }
  // Files no row names: a temporary file or a value whose row never landed or has moved on.
  for (const auto& [name, size] : files) {
    if (!named.count(name)) ns::FileManager::defaultManager().removeItemAtPath(dataPath_ + "/" + name);
  }
}

// ---------------------------------------------------------------------------------------------
// Public

bool TQKVStorage::saveItem(const TQKVStorageItem& item) {
  return saveItemWithKey(item.key, item.value.value_or(ns::Data{}), item.filename, item.extendedData);
}

bool TQKVStorage::saveItemWithKey(const std::string& key, const ns::Data& value) {
  return saveItemWithKey(key, value, std::nullopt, std::nullopt);
}

bool TQKVStorage::saveItemWithKey(const std::string& key, const ns::Data& value,
                                  const std::optional<std::string>& filename,
                                  const std::optional<ns::Data>& extendedData) {
  if (key.empty() || value.empty()) return false;
  // The size column and the item record are 32-bit.
  if (value.size() > static_cast<std::size_t>(INT32_MAX)) return false;
  bool named = filename && !filename->empty();
  if (type_ == TQKVStorageMode::File && !named) return false;

  if (named && !isSafeFileName(*filename)) return false;

  // The file a row names is never written to: the new value goes to a file of its own (the given
  // name, or a variant of it while a file of that name exists), one statement moves the row onto
  // it with its size and extended data, and only then is the old file deleted. A kill at any
  // point leaves the old row with its file or the new row with its own; what is left over is a
  // file no row names, which opening removes.
  std::optional<std::string> placed;
  if (named) {
    placed = fileWrite(*filename, value);
    if (!placed) return false;
    stepDone("value file in place");
  }
  // The old file is the one the row names as it moves, read in the same transaction: a name read
  // earlier may have been left by another opener's write meanwhile and taken by yet another.
  std::vector<std::string> old;
  bool saved = dbExecute("begin immediate;");
  if (saved) {
    if (type_ != TQKVStorageMode::SQLite) {
      if (auto name = dbGetFilename(key)) old.push_back(std::move(*name));
    }
    saved =
        dbSave(key, value, placed, extendedData) && dbKeepFreedFiles(old) && dbExecute("commit;");
    if (!saved) dbExecute("rollback;");
  }
  if (!saved) {
    if (placed) fileDelete(*placed);
    return false;
  }
  stepDone("row written");
  for (const auto& name : old) fileDelete(name);
  return true;
}

bool TQKVStorage::removeItemForKey(const std::string& key) {
  if (key.empty()) return false;
  switch (type_) {
    case TQKVStorageMode::SQLite:
      return dbDeleteItem(key);
    case TQKVStorageMode::File:
    case TQKVStorageMode::Mixed: {
      // The row goes first: a kill or a failure in between leaves a file no row names (removed
      // at open), never a row without its file. The file is the one the row named as it went.
      stepDone("removal begun");
      return removeRowsThenFiles([&](std::vector<std::string>* removed) { return dbDeleteItem(key, removed); });
    }
  }
  return false;
}

bool TQKVStorage::removeItemForKeys(const std::vector<std::string>& keys) {
  if (keys.empty()) return false;
  switch (type_) {
    case TQKVStorageMode::SQLite:
      return dbDeleteItems(keys);
    case TQKVStorageMode::File:
    case TQKVStorageMode::Mixed: {
      stepDone("removal begun");
      return removeRowsThenFiles([&](std::vector<std::string>* removed) { return dbDeleteItems(keys, removed); });
    }
  }
  return false;
}

bool TQKVStorage::removeItemsLargerThanSize(std::int32_t size) {
  if (size == INT32_MAX) return true;
  if (size <= 0) return removeAllItems();
  // The files are those the rows named as they went.
  stepDone("removal begun");
  if (!removeRowsThenFiles([&](std::vector<std::string>* removed) { return dbDeleteItemsWithSizeLargerThan(size, removed); }))
    return false;
  dbCheckpoint();
  return true;
}

bool TQKVStorage::removeItemsEarlierThanTime(std::int32_t time) {
  if (time <= 0) return true;
  if (time == INT32_MAX) return removeAllItems();
  // The files are those the rows named as they went.
  stepDone("removal begun");
  if (!removeRowsThenFiles([&](std::vector<std::string>* removed) { return dbDeleteItemsWithTimeEarlierThan(time, removed); }))
    return false;
  dbCheckpoint();
  return true;
}

bool TQKVStorage::removeItemsToFit(TrimMeasure measure, std::int64_t fit) {
  // Batch by batch, each deciding from the rows as they stand in its own write transaction.
  for (;;) {
    std::vector<std::string> names;
    int removed = dbRemoveOldest(kTrimBatch, measure, fit, &names);
    if (removed < 0) return false;
    for (const auto& name : names) fileDelete(name);
    if (removed < kTrimBatch) break;  // it fits, or nothing is left
  }
  dbCheckpoint();
  return true;
}

bool TQKVStorage::removeItemsToFitSize(std::int32_t maxSize) {
  if (maxSize == INT32_MAX) return true;
  if (maxSize <= 0) return removeAllItems();
  std::int64_t total = dbGetTotalItemSize();
  if (total < 0) return false;
  if (total <= maxSize) return true;
  return removeItemsToFit(TrimMeasure::Bytes, maxSize);
}

bool TQKVStorage::removeItemsToFitCount(std::int32_t maxCount) {
  if (maxCount == INT32_MAX) return true;
  if (maxCount <= 0) return removeAllItems();
  std::int64_t total = dbGetTotalItemCount();
  if (total < 0) return false;
  if (total <= maxCount) return true;
  return removeItemsToFit(TrimMeasure::Rows, maxCount);
}

bool TQKVStorage::removeAllItems() {
  // A reset swaps the database and the data folder from under every other opener of the folder,
  // whose later writes would go to a database no one opens again: beside one, each row goes with
  // its file instead.
  if (!holdFolderAlone()) {
    bool failed = true;
    removeAllItemsWithProgressBlock(nullptr, [&](bool error) { failed = error; });
    return !failed;
  }
  bool done = dbClose();
  if (done) {
    reset();
    done = dbOpen() && dbInitialize();
  }
  shareFolderLock();
  return done;
}

void TQKVStorage::removeAllItemsWithProgressBlock(const std::function<void(int, int)>& progress,
                                                  const std::function<void(bool)>& end) {
  auto counted = dbGetCountedRows();
  if (!counted || counted->empty()) {
    if (end) end(!counted);
    return;
  }
  // The rows there at the start, oldest first, each only while it is still the row counted: a row
  // another opener writes meanwhile (a new key, an overwrite, a key removed and written again) is
  // another row, or has another rowid, file name, size or second, and stays.
  const int total = clampToInt32(static_cast<std::int64_t>(counted->size()));
  bool suc = true;
  for (std::size_t next = 0; next < counted->size();) {
    const std::size_t batch =
        std::min(counted->size() - next, static_cast<std::size_t>(kRemoveAllBatch));
    std::vector<std::string> names;
    suc = dbDeleteInTransaction(
        true,
        [&](std::vector<std::string>* removed) {
          for (std::size_t i = next; i < next + batch; i++) {
            if (!dbDeleteCountedRow((*counted)[i], removed)) return false;
          }
          return true;
        },
        &names);
    if (!suc) break;
    for (const auto& name : names) fileDelete(name);
    next += batch;
    if (progress) progress(clampToInt32(static_cast<std::int64_t>(next)), total);
    stepDone("batch removed");
  }
  // What is left was written meanwhile: reported as not removed.
  if (suc) suc = dbGetTotalItemCount() == 0;
  dbCheckpoint();
  if (end) end(!suc);
}

std::optional<TQKVStorageItem> TQKVStorage::getItemForKey(const std::string& key) {
  if (key.empty()) return std::nullopt;
  auto row = dbGetItem(key, true);
  if (!row) return std::nullopt;
  dbUpdateAccessTime(key);
  if (!loadFileValue(*row, true)) return std::nullopt;
  return std::move(row->item);
}

std::optional<TQKVStorageItem> TQKVStorage::getItemInfoForKey(const std::string& key) {
  if (key.empty()) return std::nullopt;
  auto row = dbGetItem(key, false);
  if (!row) return std::nullopt;
  return std::move(row->item);
}

std::optional<ns::Data> TQKVStorage::getItemValueForKey(const std::string& key) {
  if (key.empty()) return std::nullopt;
  std::optional<ns::Data> value;
  switch (type_) {
    case TQKVStorageMode::SQLite:
      value = dbGetValue(key);
      break;
    case TQKVStorageMode::File:
    case TQKVStorageMode::Mixed: {
      const bool withValue = type_ == TQKVStorageMode::Mixed;
      auto row = dbGetItem(key, withValue);
      if (!row) return std::nullopt;
      // Read again, the row may have become an inline value.
      if (!loadFileValue(*row, withValue)) return std::nullopt;
      if (row->item.filename || withValue) value = std::move(row->item.value);
      break;
    }
    default:
      return std::nullopt;
  }
  if (value) dbUpdateAccessTime(key);
  return value;
}

std::optional<std::vector<TQKVStorageItem>> TQKVStorage::getItemForKeys(const std::vector<std::string>& keys) {
  if (keys.empty()) return std::nullopt;
  auto rows = dbGetItems(keys, true);
  if (!rows) return std::nullopt;
  std::vector<TQKVStorageItem> items;
  items.reserve(rows->size());
  for (auto& row : *rows) {
    if (type_ == TQKVStorageMode::SQLite || loadFileValue(row, true)) items.push_back(std::move(row.item));
  }
  if (!items.empty()) dbUpdateAccessTimes(keys);
  return items;
}

std::optional<std::vector<TQKVStorageItem>> TQKVStorage::getItemInfoForKeys(const std::vector<std::string>& keys) {
  if (keys.empty()) return std::nullopt;
  auto rows = dbGetItems(keys, false);
  if (!rows) return std::nullopt;
  std::vector<TQKVStorageItem> items;
  items.reserve(rows->size());
  for (auto& row : *rows) items.push_back(std::move(row.item));
  return items;
}

std::optional<std::map<std::string, ns::Data>> TQKVStorage::getItemValueForKeys(
    const std::vector<std::string>& keys) {
  auto items = getItemForKeys(keys);
  if (!items) return std::nullopt;
  std::map<std::string, ns::Data> values;
  for (auto& item : *items) {
    if (!item.key.empty() && item.value) values.emplace(item.key, std::move(*item.value));
  }
  if (values.empty()) return std::nullopt;
  return values;
}

bool TQKVStorage::itemExistsForKey(const std::string& key) {
  if (key.empty()) return false;
  return dbGetItemCount(key) > 0;
}

std::int32_t TQKVStorage::getItemsCount() {
  std::int64_t count = dbGetTotalItemCount();
  return count < 0 ? -1 : clampToInt32(count);
}

std::int32_t TQKVStorage::getItemsSize() {
  std::int64_t size = dbGetTotalItemSize();
  return size < 0 ? -1 : clampToInt32(size);
}

std::int64_t TQKVStorage::getItemsSize64() { return dbGetTotalItemSize(); }
