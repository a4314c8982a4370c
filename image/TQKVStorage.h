// Byte values under string keys in one folder: an SQLite table "manifest" (in manifest.sqlite)
// holds one row per key with its metadata and, for inline values, the bytes; values given a file
// name live as files in the folder's "data" subfolder. Removing everything renames "data" into
// "trash" and deletes it in the background.
// One thread at a time (the disk cache serialises its calls). Several stores, in this process or
// others, may open one folder: each holds a lock on the folder's "lock" file for its life, and
// only one that opens alone heals the folder. Failures answer NO, nil or -1 and are logged while
// errorLogsEnabled; they are never raised.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Object.h"

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;

// One stored value and its metadata.
struct TQKVStorageItem {
  std::string key;
  std::optional<ns::Data> value;        // absent in info reads
  std::optional<std::string> filename;  // absent for inline values
  std::int32_t size = 0;                // byte length of the value, also when it is in a file
  std::int32_t modTime = 0;             // seconds since 1970 of the last write
  std::int32_t accessTime = 0;          // seconds since 1970 of the last read or write
  std::optional<ns::Data> extendedData;
};

// Where values live; fixed when the storage is created.
enum class TQKVStorageMode : std::uint64_t {
  File = 0,    // every save carries a file name; values are read from files only
  SQLite = 1,  // values live in the table; files are never looked for
  Mixed = 2,   // a save with a file name writes a file, without one stores the value inline
};

class TQKVStorage : public ns::Object {
 public:
  // Refused: a storage needs a folder and a mode (raises "TQKVStorage init error").
  TQKVStorage();

  // The storage in `path` (created when missing), or nullptr: an empty path or one longer than
  // 960 UTF-16 units, an unknown mode, folders that cannot be made, or a database that cannot be
  // opened even after a reset.
  static std::shared_ptr<TQKVStorage> initWithPath(const std::string& path, TQKVStorageMode type);

  ~TQKVStorage() override;
  TQKVStorage(const TQKVStorage&) = delete;
  TQKVStorage& operator=(const TQKVStorage&) = delete;

  std::string className() const override { return "TQKVStorage"; }

  const std::string& path() const { return path_; }
  TQKVStorageMode type() const { return type_; }
  bool errorLogsEnabled() const { return errorLogsEnabled_; }
  void setErrorLogsEnabled(bool enabled) { errorLogsEnabled_ = enabled; }
  // Called with the name of each step of a save, a removal or a file read as it completes, so
  // that a test can end the process, or open the folder again, between two steps. "rows read"
  // and "rows removed" come inside a removal's write transaction, where another opener's write
  // is refused; "rows committed" right after its commit, before the freed files are deleted.
  // Unset in the app.
  void setStepHook(std::function<void(std::string_view step)> hook) { stepHook_ = std::move(hook); }

  // Saving. A file name must be a plain name inside the data folder ("/" and ".." are refused).
  // An overwrite never writes over the key's current file: while a file of the given name exists
  // the value goes to a variant of it (the name plus "~" and eight hex digits), which the item's
  // filename then reads back.
  bool saveItem(const TQKVStorageItem& item);
  bool saveItemWithKey(const std::string& key, const ns::Data& value);
  bool saveItemWithKey(const std::string& key, const ns::Data& value,
                       const std::optional<std::string>& filename,
                       const std::optional<ns::Data>& extendedData);

  // Removing.
  bool removeItemForKey(const std::string& key);
  bool removeItemForKeys(const std::vector<std::string>& keys);
  bool removeItemsLargerThanSize(std::int32_t size);
  bool removeItemsEarlierThanTime(std::int32_t time);
  // Least recently accessed first, until the total fits.
  bool removeItemsToFitSize(std::int32_t maxSize);
  bool removeItemsToFitCount(std::int32_t maxCount);
  // A fresh database and data folder; the old files go to the trash. While another store has
  // the folder open, the rows there at the start are removed with their files instead, oldest
  // first; rows that store writes meanwhile stay, and the answer is then NO.
  bool removeAllItems();
  // The rows there at the start, row by row in batches, reporting (rows done, rows counted) after
  // each batch; `end` gets true on an error, or when rows written meanwhile are left. A row another
  // opener removes and writes again under its key, its file name, size and second, taking back its
  // rowid, cannot be told from the one counted, and goes. Both callbacks are optional and run on
  // the caller's thread.
  void removeAllItemsWithProgressBlock(const std::function<void(int removedCount, int totalCount)>& progress,
                                       const std::function<void(bool error)>& end);

  // Reading. Reads of values refresh the access time; info reads do not. A value file that is
  // missing or whose length differs from the recorded size counts as a missing item, and its row
  // is deleted (a store that opens alone does the same for every row); a row that another opener
  // wrote meanwhile with a whole file is read instead.
  std::optional<TQKVStorageItem> getItemForKey(const std::string& key);
  std::optional<TQKVStorageItem> getItemInfoForKey(const std::string& key);
  std::optional<ns::Data> getItemValueForKey(const std::string& key);
  std::optional<std::vector<TQKVStorageItem>> getItemForKeys(const std::vector<std::string>& keys);
  std::optional<std::vector<TQKVStorageItem>> getItemInfoForKeys(const std::vector<std::string>& keys);
  std::optional<std::map<std::string, ns::Data>> getItemValueForKeys(const std::vector<std::string>& keys);

  bool itemExistsForKey(const std::string& key);
  // -1 on failure; a total beyond the 32-bit range answers INT32_MAX.
  std::int32_t getItemsCount();
  std::int32_t getItemsSize();
  // The total size without the 32-bit clamp; -1 on failure.
  std::int64_t getItemsSize64();

 private:
  struct Private {};

 public:
  TQKVStorage(Private, std::string path, TQKVStorageMode type);

 private:
  // Connection.
  bool dbOpen();
  bool dbClose();
  bool dbCheck();
  bool dbInitialize();
  void dbCheckpoint();
  bool dbExecute(const std::string& sql);
  sqlite3_stmt* dbPrepareStmt(std::string_view sql);
  std::string dbJoinedKeys(std::size_t count) const;
  void dbBindJoinedKeys(const std::vector<std::string>& keys, sqlite3_stmt* stmt, int fromIndex) const;

  // Rows.
  // A row as one read saw it. A rowid names a row only inside the transaction that read it: a row
  // written later may get it again.
  struct ReadRow {
    TQKVStorageItem item;
    std::int64_t rowid = 0;
  };
  // What a trim counts.
  enum class TrimMeasure { Rows, Bytes };
  struct ValueFree {
    void operator()(sqlite3_value* value) const;
  };
  // A row as remove-all counted it: its rowid, then its key, file name, size and modification time
  // as stored. It is that row only while all five still match.
  struct CountedRow {
    std::int64_t rowid = 0;
    std::array<std::unique_ptr<sqlite3_value, ValueFree>, 4> columns;
  };
  bool dbSave(const std::string& key, const ns::Data& value, const std::optional<std::string>& filename,
              const std::optional<ns::Data>& extendedData);
  bool dbUpdateAccessTime(const std::string& key);
  bool dbUpdateAccessTimes(const std::vector<std::string>& keys);
  // The deletes below add the file names of the rows they removed to `filenames`, read in the same
  // statement: names read before it may have been given to another write meanwhile. A file that
  // another row still names is kept (see dbDeleteInTransaction).
  bool dbDeleteItem(const std::string& key, std::vector<std::string>* filenames = nullptr);
  bool dbDeleteItems(const std::vector<std::string>& keys, std::vector<std::string>* filenames = nullptr);
  bool dbDeleteItemsWithSizeLargerThan(std::int32_t size, std::vector<std::string>* filenames);
  bool dbDeleteItemsWithTimeEarlierThan(std::int32_t time, std::vector<std::string>* filenames);
  bool dbDeleteRowid(std::int64_t rowid, std::vector<std::string>* filenames);
  // Drops from `filenames` the names a row still names (an older store's rows may share a file)
  // and those no file has now: once the rows are gone such a name is free, and another opener's
  // save may place its file under it before the caller deletes.
  bool dbKeepFreedFiles(std::vector<std::string>& filenames);
  // Runs `work` (deletes, adding the names of the files they freed) in one write transaction and
  // commits it; `filenames` then gets the names no row names any more whose file was there, for
  // the caller to delete once the rows are gone. Every delete decides from the rows as they stand
  // inside it, so it never takes a row another opener wrote after it looked.
  bool dbDeleteInTransaction(bool immediate, const std::function<bool(std::vector<std::string>*)>& work,
                             std::vector<std::string>* filenames);
  // Runs `work` as dbDeleteInTransaction does (its write lock taken with the first delete), then
  // deletes the files it freed: the rows go first, so a failure in between leaves a file no row
  // names (removed at open), never a row without its file.
  bool removeRowsThenFiles(const std::function<bool(std::vector<std::string>*)>& work);
  // The least recently accessed rows, at most `limit`, until the total of `measure` as it stands
  // is at most `fit`, in one write transaction. The count removed, -1 on failure.
  int dbRemoveOldest(int limit, TrimMeasure measure, std::int64_t fit, std::vector<std::string>* filenames);
  // Steps a delete to its end, collecting the names it returns; false (logged) unless it finished.
  bool dbStepDelete(sqlite3_stmt* stmt, std::vector<std::string>* filenames, const char* func, int line,
                    const char* what);
  // A row of the item selects, whose last column is the rowid.
  static ReadRow readRowFromStmt(sqlite3_stmt* stmt, bool withValue);
  std::optional<ReadRow> dbGetItem(const std::string& key, bool withValue);
  std::optional<std::vector<ReadRow>> dbGetItems(const std::vector<std::string>& keys, bool withValue);
  std::optional<ns::Data> dbGetValue(const std::string& key);
  std::optional<std::string> dbGetFilename(const std::string& key);
  // Every row, least recently accessed first, in one read; none when the query fails.
  std::optional<std::vector<CountedRow>> dbGetCountedRows();
  // Deletes the row if it is still the one counted, adding its file name.
  bool dbDeleteCountedRow(const CountedRow& row, std::vector<std::string>* filenames);
  // Key, file name, size, time and rowid of the least recently accessed rows.
  std::optional<std::vector<ReadRow>> dbGetItemSizeInfoOrderByTimeAsc(int limit);
  int dbGetItemCount(const std::string& key);
  std::int64_t dbGetTotalItemSize();
  std::int64_t dbGetTotalItemCount();
  // Key, file name and size of every row that names a file; none when the query fails.
  std::optional<std::vector<TQKVStorageItem>> dbGetAllFileRows();
  // Rows naming the file; -1 on failure.
  int dbGetFilenameCount(const std::string& name);

  // Files.
  // Writes a new file and answers its name: `name`, or a variant of it while a file of that name
  // exists or a row names it; none when the write failed.
  std::optional<std::string> fileWrite(const std::string& name, const ns::Data& data);
  // The whole file, whatever its length; none when it is missing, not a plain file or unreadable.
  std::optional<ns::Data> fileRead(const std::string& name);
  // False only when the data folder has no entry of that name.
  bool fileExists(const std::string& name);
  bool fileDelete(const std::string& name);
  bool fileMoveAllToTrash();
  void fileEmptyTrashInBackground();
  void reset();
  // Reads the value file the row names into its item; false when the key has no whole value. A
  // file that is missing or of another length than the row is looked at again with the row as it
  // stands under the write lock: that row goes if its file is still not whole (its file too, when
  // no row names it), else the item is that row's.
  bool loadFileValue(ReadRow& row, bool withValue);
  static bool holdsWholeValue(const TQKVStorageItem& item);
  bool removeItemsToFit(TrimMeasure measure, std::int64_t fit);
  // Removes what a killed process (or a hand outside the store) may leave: rows whose file is
  // missing or of another length, then files no row names. Only while no other opener is live.
  void healAtOpen();
  // Takes the folder's lock: exclusively when no other store has the folder open (true), else
  // shared, after waiting for an opener that is healing.
  bool openFolderLock();
  // From exclusive to shared, once the heal is done, for the store's life.
  void shareFolderLock();
  // Exclusive while no other store has the folder open (true; shareFolderLock gives it back),
  // else still shared.
  bool holdFolderAlone();

  void logError(const char* func, int line, const char* what, int code, bool withMessage);
  void stepDone(std::string_view step) {
    if (stepHook_) stepHook_(step);
  }

  const std::string path_;
  const TQKVStorageMode type_;
  bool errorLogsEnabled_ = true;
  std::function<void(std::string_view)> stepHook_;
  const std::string dbPath_;
  const std::string dataPath_;
  const std::string trashPath_;
  ns::DispatchQueuePtr trashQueue_;
  // Looked up by the statement text without copying it.
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  int lockFd_ = -1;
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*, TextHash, std::equal_to<>> dbStmtCache_;
  double dbLastOpenErrorTime_ = 0;
  std::uint64_t dbOpenErrorCount_ = 0;
};
