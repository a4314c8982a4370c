#include "image/TQKVStorage.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "platform/foundation/Exception.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Clock.h"
#include "tests/image/cache_helpers.h"

namespace {

using cachetest::listFolder;
using cachetest::TempFolder;
using cachetest::waitFor;
using namespace std::chrono_literals;

ns::Data bytes(std::size_t count, std::uint8_t fill = 7) { return ns::Data(count, fill); }

bool fileExists(const std::string& path) { return std::filesystem::exists(path); }

// Runs one statement on a second connection to the store's database.
void sqlOnSide(const std::string& dbPath, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(dbPath.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  int result = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  std::string message = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  ASSERT_EQ(result, SQLITE_OK) << message;
}

// The key's rowid as a second connection sees it; -1 when the key has no row.
std::int64_t rowidOf(const std::string& dbPath, const std::string& key) {
  sqlite3* db = nullptr;
  sqlite3_stmt* stmt = nullptr;
  std::int64_t rowid = -1;
  if (sqlite3_open(dbPath.c_str(), &db) == SQLITE_OK &&
      sqlite3_prepare_v2(db, "select rowid from manifest where key = ?1;", -1, &stmt, nullptr) ==
          SQLITE_OK) {
    sqlite3_bind_text(stmt, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(stmt) == SQLITE_ROW) rowid = sqlite3_column_int64(stmt, 0);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return rowid;
}

class KVStorageTest : public ::testing::Test {
 protected:
  void SetUp() override { clock_ = ns::ManualClock::install(); }
  void TearDown() override { ns::Clock::setCurrent(nullptr); }

  std::shared_ptr<TQKVStorage> open(TQKVStorageMode mode) {
    auto storage = TQKVStorage::initWithPath(folder_.path(), mode);
    EXPECT_NE(storage, nullptr);
    return storage;
  }
  std::string dataFile(const std::string& name) const { return folder_.path() + "/data/" + name; }
  std::string dbPath() const { return folder_.path() + "/manifest.sqlite"; }

  TempFolder folder_;
  std::shared_ptr<ns::ManualClock> clock_;
};

TEST_F(KVStorageTest, CreationRefusesBadPathsAndTypes) {
  ns::LogCapture log;
  EXPECT_THROW(TQKVStorage(), ns::Exception);
  try {
    TQKVStorage storage;
  } catch (const ns::Exception& error) {
    EXPECT_EQ(error.name(), "TQKVStorage init error");
    EXPECT_EQ(error.reason(), "Please use the designated initializer and pass the 'path' and 'type'.");
  }

  // A folder path of exactly 960 characters passes the length check, 961 does not. (SQLite's own
  // limit on database paths is shorter, so the open itself fails at that length.)
  std::string longest = folder_.path();
  while (longest.size() < 960) longest += "/" + std::string(std::min<std::size_t>(100, 959 - longest.size()), 'p');
  ASSERT_EQ(longest.size(), 960u);
  TQKVStorage::initWithPath(longest, TQKVStorageMode::SQLite);
  EXPECT_FALSE(log.contains("invalid path"));
  EXPECT_EQ(TQKVStorage::initWithPath(longest + "q", TQKVStorageMode::SQLite), nullptr);
  EXPECT_TRUE(log.contains("TQKVStorage init error: invalid path: [" + longest + "q]."));
  EXPECT_EQ(TQKVStorage::initWithPath("", TQKVStorageMode::SQLite), nullptr);

  EXPECT_EQ(TQKVStorage::initWithPath(folder_.path(), static_cast<TQKVStorageMode>(3)), nullptr);
  EXPECT_TRUE(log.contains("TQKVStorage init error: invalid type: 3."));

  // A file where the folder should be.
  std::ofstream(folder_ / "blocker") << "x";
  EXPECT_EQ(TQKVStorage::initWithPath(folder_ / "blocker", TQKVStorageMode::SQLite), nullptr);
  EXPECT_TRUE(log.contains("TQKVStorage init error:"));
}

TEST_F(KVStorageTest, CommandLineToolReadsTheStoreWithItsSchema) {
  auto storage = open(TQKVStorageMode::Mixed);
  ASSERT_TRUE(storage->saveItemWithKey("inline", ns::dataFromString("hello")));
  ASSERT_TRUE(storage->saveItemWithKey("filed", bytes(30), std::string("f1"), std::nullopt));
  storage.reset();

  FILE* pipe = ::popen(("sqlite3 '" + dbPath() + "' '.schema manifest' "
                        "'select key, filename, size, hex(inline_data) from manifest order by key;' 2>&1")
                           .c_str(),
                       "r");
  if (!pipe) GTEST_SKIP() << "no sqlite3 command-line tool";
  std::string out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  int status = ::pclose(pipe);
  if (status != 0 && out.find("not found") != std::string::npos) GTEST_SKIP() << out;
  ASSERT_EQ(status, 0) << out;
  EXPECT_NE(out.find("CREATE TABLE manifest (key text, filename text, size integer, inline_data blob, "
                     "modification_time integer, last_access_time integer, extended_data blob, "
                     "primary key(key));"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("CREATE INDEX last_access_time_idx on manifest(last_access_time);"), std::string::npos)
      << out;
  EXPECT_NE(out.find("filed|f1|30|\n"), std::string::npos) << out;
  EXPECT_NE(out.find("inline||5|68656C6C6F\n"), std::string::npos) << out;
}

TEST_F(KVStorageTest, ModesDecideWhereValuesLive) {
  struct Case {
    TQKVStorageMode mode;
    bool savesWithoutName;
    bool readsInline;
  };
  for (Case c : {Case{TQKVStorageMode::File, false, false}, Case{TQKVStorageMode::SQLite, true, true},
                 Case{TQKVStorageMode::Mixed, true, true}}) {
    TempFolder folder;
    auto storage = TQKVStorage::initWithPath(folder.path(), c.mode);
    ASSERT_NE(storage, nullptr);
    SCOPED_TRACE(static_cast<int>(c.mode));
    EXPECT_EQ(storage->saveItemWithKey("k", ns::dataFromString("v")), c.savesWithoutName);
    EXPECT_EQ(storage->itemExistsForKey("k"), c.savesWithoutName);
    EXPECT_EQ(storage->getItemValueForKey("k").has_value(), c.readsInline);

    ASSERT_TRUE(storage->saveItemWithKey("named", bytes(10), std::string("n.bin"), std::nullopt));
    EXPECT_TRUE(fileExists(folder.path() + "/data/n.bin"));
    auto item = storage->getItemForKey("named");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->filename, "n.bin");
    EXPECT_EQ(item->value, bytes(10));
    EXPECT_EQ(item->size, 10);
    // In sqlite mode a value read never looks at files.
    EXPECT_EQ(storage->getItemValueForKey("named").has_value(), c.mode != TQKVStorageMode::SQLite);
  }
}

TEST_F(KVStorageTest, MixedModeReplacesAFileByAnInlineValue) {
  auto storage = open(TQKVStorageMode::Mixed);
  ASSERT_TRUE(storage->saveItemWithKey("k", bytes(100), std::string("k.bin"), std::nullopt));
  ASSERT_TRUE(fileExists(dataFile("k.bin")));
  ASSERT_TRUE(storage->saveItemWithKey("k", ns::dataFromString("small")));
  EXPECT_FALSE(fileExists(dataFile("k.bin")));
  auto item = storage->getItemForKey("k");
  ASSERT_TRUE(item);
  EXPECT_FALSE(item->filename);
  EXPECT_EQ(item->value, ns::dataFromString("small"));
}

TEST_F(KVStorageTest, UnsafeFileNamesAreRefused) {
  auto storage = open(TQKVStorageMode::Mixed);
  for (const std::string& name : std::vector<std::string>{"../escape", "a/b", "..", ".", "x..y", std::string("nul\0x", 5)}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(storage->saveItemWithKey("k", bytes(4), name, std::nullopt));
    EXPECT_FALSE(storage->itemExistsForKey("k"));
  }
  EXPECT_FALSE(fileExists(folder_ / "escape"));
  // A name planted in the table behind the store's back is not followed out of the data folder.
  std::ofstream(folder_ / "victim") << "keep";
  ASSERT_TRUE(storage->saveItemWithKey("planted", bytes(4), std::string("p"), std::nullopt));
  sqlOnSide(dbPath(), "update manifest set filename = '../victim' where key = 'planted';");
  EXPECT_FALSE(storage->getItemForKey("planted"));
  EXPECT_TRUE(storage->removeItemForKey("planted"));
  EXPECT_TRUE(fileExists(folder_ / "victim"));
}

TEST_F(KVStorageTest, ItemFieldsAndExtendedData) {
  auto storage = open(TQKVStorageMode::Mixed);
  auto start = static_cast<std::int32_t>(
      std::chrono::duration_cast<std::chrono::seconds>(clock_->wallNow().time_since_epoch()).count());
  ASSERT_TRUE(storage->saveItemWithKey("a", bytes(3), std::nullopt, ns::dataFromString("ext")));
  ASSERT_TRUE(storage->saveItemWithKey("b", bytes(3), std::nullopt, ns::Data{}));
  clock_->advance(100s);

  auto info = storage->getItemInfoForKey("a");
  ASSERT_TRUE(info);
  EXPECT_FALSE(info->value);
  EXPECT_EQ(info->extendedData, ns::dataFromString("ext"));
  EXPECT_EQ(info->modTime, start);
  EXPECT_EQ(info->accessTime, start);  // info reads leave the access time alone

  auto item = storage->getItemForKey("a");
  ASSERT_TRUE(item);
  EXPECT_EQ(item->value, bytes(3));
  EXPECT_EQ(storage->getItemInfoForKey("a")->accessTime, start + 100);
  EXPECT_EQ(storage->getItemInfoForKey("a")->modTime, start);
  EXPECT_FALSE(storage->getItemForKey("b")->extendedData);  // an empty blob reads back as nil

  clock_->advance(50s);
  auto values = storage->getItemValueForKeys({"a", "b", "missing"});
  ASSERT_TRUE(values);
  EXPECT_EQ(values->size(), 2u);
  EXPECT_EQ(storage->getItemInfoForKey("b")->accessTime, start + 150);
  EXPECT_EQ(storage->getItemInfoForKeys({"a", "b"})->size(), 2u);
}

TEST_F(KVStorageTest, EmptyKeysAndListsAnswerAtOnce) {
  auto storage = open(TQKVStorageMode::Mixed);
  ASSERT_TRUE(storage->saveItemWithKey("k", bytes(2)));
  EXPECT_FALSE(storage->saveItemWithKey("", bytes(2)));
  EXPECT_FALSE(storage->saveItemWithKey("k2", ns::Data{}));
  EXPECT_FALSE(storage->removeItemForKey(""));
  EXPECT_FALSE(storage->removeItemForKeys({}));
  EXPECT_FALSE(storage->getItemForKey(""));
  EXPECT_FALSE(storage->getItemInfoForKey(""));
  EXPECT_FALSE(storage->getItemValueForKey(""));
  EXPECT_FALSE(storage->getItemForKeys({}));
  EXPECT_FALSE(storage->getItemInfoForKeys({}));
  EXPECT_FALSE(storage->getItemValueForKeys({}));
  EXPECT_FALSE(storage->getItemValueForKeys({"missing"}));
  EXPECT_FALSE(storage->itemExistsForKey(""));
  EXPECT_EQ(storage->getItemsCount(), 1);
}

TEST_F(KVStorageTest, MissingOrResizedValueFilesHealOnRead) {
  auto storage = open(TQKVStorageMode::File);
  for (const char* key : {"gone", "resized", "empty", "listed", "kept"}) {
    ASSERT_TRUE(storage->saveItemWithKey(key, bytes(64), std::string(key) + ".bin", ns::dataFromString("ext")));
  }
  std::filesystem::remove(dataFile("gone.bin"));
  // A file of another length than its row holds some other write's value: pairing it with this
  // row's extended data would tear the item, so the item is gone.
  std::filesystem::resize_file(dataFile("resized.bin"), 10);
  std::filesystem::resize_file(dataFile("empty.bin"), 0);
  std::filesystem::remove(dataFile("listed.bin"));

  EXPECT_FALSE(storage->getItemForKey("gone"));
  EXPECT_FALSE(storage->getItemValueForKey("resized"));
  EXPECT_FALSE(storage->getItemValueForKey("empty"));
  for (const char* key : {"gone", "resized", "empty"}) EXPECT_FALSE(storage->itemExistsForKey(key)) << key;
  EXPECT_FALSE(fileExists(dataFile("resized.bin")));
  EXPECT_FALSE(fileExists(dataFile("empty.bin")));

  auto items = storage->getItemForKeys({"listed", "kept"});
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 1u);
  EXPECT_EQ(items->front().key, "kept");
  EXPECT_FALSE(storage->itemExistsForKey("listed"));
  EXPECT_EQ(storage->getItemsCount(), 1);
  EXPECT_EQ(storage->getItemsSize(), 64);
}

TEST_F(KVStorageTest, OverwritesDropTheOldFileOnlyOnceTheRowMoved) {
  auto storage = open(TQKVStorageMode::Mixed);
  ASSERT_TRUE(storage->saveItemWithKey("k", bytes(50, 1), std::string("one"), std::nullopt));
  ASSERT_TRUE(storage->saveItemWithKey("k", bytes(40, 2), std::string("two"), std::nullopt));
  EXPECT_EQ(listFolder(folder_ / "data"), std::vector<std::string>{"two"});
  EXPECT_EQ(storage->getItemValueForKey("k"), bytes(40, 2));
  ASSERT_TRUE(storage->saveItemWithKey("k", bytes(5, 3)));
  EXPECT_TRUE(listFolder(folder_ / "data").empty());
  EXPECT_EQ(storage->getItemValueForKey("k"), bytes(5, 3));
}

TEST_F(KVStorageTest, OpeningRemovesStrayFilesAndRowsWithoutTheirFile) {
  {
    auto storage = open(TQKVStorageMode::Mixed);
    for (const char* key : {"k", "gone", "resized"}) {
      ASSERT_TRUE(storage->saveItemWithKey(key, bytes(50), std::string(key) + ".bin", std::nullopt));
    }
    ASSERT_TRUE(storage->saveItemWithKey("inline", bytes(5)));
  }
  std::ofstream(dataFile(".tmp-AbC123")) << "half a value";
  std::ofstream(dataFile("orphan")) << "an old value";
  std::filesystem::remove(dataFile("gone.bin"));
  std::filesystem::resize_file(dataFile("resized.bin"), 20);
  auto storage = open(TQKVStorageMode::Mixed);
  // Before any read: the totals count only whole items.
  EXPECT_EQ(storage->getItemsCount(), 2);
  EXPECT_EQ(storage->getItemsSize(), 55);
  EXPECT_EQ(listFolder(folder_ / "data"), std::vector<std::string>{"k.bin"});
  EXPECT_EQ(storage->getItemValueForKey("k"), bytes(50));
  EXPECT_EQ(storage->getItemValueForKey("inline"), bytes(5));
}

// Another writer of the format may store an inline value with an empty file name rather than
// none: the inline value is the value, and opening the store keeps the row.
TEST_F(KVStorageTest, AnEmptyFileNameBesideAnInlineValueReadsAsThatValue) {
  cachetest::writeStoreAsAnotherWriter(
      folder_.path(), "insert into manifest values ('k', '', 3, x'414243', 1, 1, x'6578');");
  for (int opening = 1; opening <= 2; opening++) {
    SCOPED_TRACE("opening " + std::to_string(opening));
    auto storage = open(TQKVStorageMode::Mixed);
    ASSERT_NE(storage, nullptr);
    auto item = storage->getItemForKey("k");
    ASSERT_TRUE(item);
    EXPECT_FALSE(item->filename);
    EXPECT_EQ(item->value, ns::dataFromString("ABC"));
    EXPECT_EQ(item->extendedData, ns::dataFromString("ex"));
    EXPECT_EQ(storage->getItemValueForKey("k"), ns::dataFromString("ABC"));
  }
}

// Another opener of the folder (a second process, or this one by another spelling of the path)
// may come while a write has its value file in place and its row still to come. It leaves that
// file alone: the write was acknowledged, so its key reads back whole, there and later. Files no
// row names wait for a store that opens alone.
TEST_F(KVStorageTest, AnotherOpenerLeavesAWriteInFlightWhole) {
  for (bool overwrite : {false, true}) {
    SCOPED_TRACE(overwrite ? "overwrite" : "new key");
    TempFolder folder;
    auto writer = TQKVStorage::initWithPath(folder.path(), TQKVStorageMode::Mixed);
    ASSERT_NE(writer, nullptr);
    if (overwrite) {
      ASSERT_TRUE(writer->saveItemWithKey("k", bytes(40, 1), std::string("k.bin"), std::nullopt));
    }
    std::shared_ptr<TQKVStorage> other;
    writer->setStepHook([&](std::string_view step) {
      if (step != "value file in place") return;
      other = TQKVStorage::initWithPath(folder.path() + "/./", TQKVStorageMode::Mixed);
    });
    ASSERT_TRUE(writer->saveItemWithKey("k", bytes(70, 2), std::string("k.bin"), ns::dataFromString("ext")));
    writer->setStepHook(nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(writer->getItemValueForKey("k"), bytes(70, 2));
    EXPECT_EQ(other->getItemValueForKey("k"), bytes(70, 2));

    std::ofstream(folder / "data/stray") << "x";
    writer.reset();
    ASSERT_NE(TQKVStorage::initWithPath(folder.path(), TQKVStorageMode::Mixed), nullptr);
    EXPECT_TRUE(fileExists(folder / "data/stray"));  // `other` is still open
    other.reset();
    auto alone = TQKVStorage::initWithPath(folder.path(), TQKVStorageMode::Mixed);
    ASSERT_NE(alone, nullptr);
    EXPECT_FALSE(fileExists(folder / "data/stray"));
    auto item = alone->getItemForKey("k");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->value, bytes(70, 2));
    EXPECT_EQ(item->extendedData, ns::dataFromString("ext"));
    EXPECT_EQ(listFolder(folder / "data"), std::vector<std::string>{*item->filename});
  }
}

// A read that finds its row's file gone drops the row; but another opener may have moved that
// row onto a new file in between (an overwrite deletes the old file last). Its new row stays.
TEST_F(KVStorageTest, AReadMissingItsFileKeepsARowAnotherOpenerMovedMeanwhile) {
  auto reader = open(TQKVStorageMode::Mixed);
  auto writer = open(TQKVStorageMode::Mixed);
  ASSERT_TRUE(writer->saveItemWithKey("k", bytes(50, 1), std::string("k.bin"), std::nullopt));
  bool overwritten = false;
  reader->setStepHook([&](std::string_view step) {
    if (step != "row read" || overwritten) return;
    overwritten = true;
    ASSERT_TRUE(writer->saveItemWithKey("k", bytes(70, 2), std::string("k.bin"), std::nullopt));
  });
  reader->getItemValueForKey("k");
  reader->setStepHook(nullptr);
  ASSERT_TRUE(overwritten);
  EXPECT_EQ(writer->getItemValueForKey("k"), bytes(70, 2));
  EXPECT_EQ(reader->getItemValueForKey("k"), bytes(70, 2));
}

// The read's second look finds the key's row under another rowid (another key took the first
// one): what goes is the row as it stands there, not the rowid first read.
TEST_F(KVStorageTest, AReadDropsTheBrokenRowAsItStandsNotTheRowidItFirstRead) {
  auto store = open(TQKVStorageMode::Mixed);
  auto other = open(TQKVStorageMode::Mixed);
  ASSERT_TRUE(store->saveItemWithKey("a", bytes(10, 1), std::string("a.bin"), std::nullopt));
  ASSERT_TRUE(store->saveItemWithKey("k", bytes(50, 2), std::string("k.bin"), std::nullopt));
  std::filesystem::resize_file(dataFile("k.bin"), 10);
  const std::int64_t firstRowid = rowidOf(dbPath(), "k");
  bool written = false;
  store->setStepHook([&](std::string_view step) {
    if (step != "value file broken" || written) return;
    written = true;
    // k's rowid goes to j; k comes back under the next one, its file cut short too.
    ASSERT_TRUE(other->removeItemForKey("k"));
    ASSERT_TRUE(other->saveItemWithKey("j", bytes(30, 3), std::string("j.bin"), std::nullopt));
    ASSERT_EQ(rowidOf(dbPath(), "j"), firstRowid);
    ASSERT_TRUE(other->saveItemWithKey("k", bytes(70, 4), std::string("k2.bin"), std::nullopt));
    std::filesystem::resize_file(dataFile("k2.bin"), 10);
  });
  EXPECT_FALSE(store->getItemValueForKey("k"));
  store->setStepHook(nullptr);
  ASSERT_TRUE(written);
  EXPECT_FALSE(store->itemExistsForKey("k"));
  for (auto* storage : {store.get(), other.get()})
    EXPECT_EQ(storage->getItemValueForKey("j"), bytes(30, 3));
  EXPECT_EQ(listFolder(folder_ / "data").size(), 2u);  // a.bin and j.bin
}

// Another opener writes while a read, a save or a removal of this store is between two of its
// steps, reusing file names as writes do (an overwrite takes the plain name again once it is free,
// a new key a name another key has left). This store drops only what it read itself: every value
// the other wrote reads back, from either store.
struct Interleaving {
  const char* name;
  const char* step;  // of this store's, after which the other opener writes
  std::function<void(TQKVStorage& other)> before;
  std::function<void(TQKVStorage& other)> meanwhile;
  std::function<void(TQKVStorage& store)> act;
  std::map<std::string, ns::Data> kept;
};

void PrintTo(const Interleaving& c, std::ostream* os) { *os << c.name; }

bool saveAs(TQKVStorage& storage, const std::string& key, std::size_t size, const std::string& file) {
  return storage.saveItemWithKey(key, bytes(size, static_cast<std::uint8_t>(size)), file, std::nullopt);
}

// The key "k" moves off "x.bin", which the key "j" then takes.
void moveKOffItsFileAndGiveItToJ(TQKVStorage& other) {
  EXPECT_TRUE(saveAs(other, "k", 60, "y.bin"));
  EXPECT_TRUE(saveAs(other, "j", 70, "x.bin"));
  EXPECT_EQ(other.getItemInfoForKey("j")->filename, "x.bin");
}

const Interleaving kInterleavings[] = {
    {"ReadFindingTheNameTakenAgainBySomeOtherSize", "row read",
     [](TQKVStorage& other) { EXPECT_TRUE(saveAs(other, "k", 50, "k.bin")); },
     [](TQKVStorage& other) {
       EXPECT_TRUE(saveAs(other, "k", 70, "k.bin"));  // to a variant: the name is taken
       EXPECT_TRUE(saveAs(other, "k", 90, "k.bin"));  // back to the plain name, now free
       EXPECT_EQ(other.getItemInfoForKey("k")->filename, "k.bin");
     },
     [](TQKVStorage& store) { EXPECT_EQ(store.getItemValueForKey("k"), bytes(90, 90)); },
     {{"k", bytes(90, 90)}}},
    {"SaveWhoseOldFileWentToAnotherKey", "value file in place",
     [](TQKVStorage& other) { EXPECT_TRUE(saveAs(other, "k", 50, "x.bin")); }, moveKOffItsFileAndGiveItToJ,
     [](TQKVStorage& store) { EXPECT_TRUE(saveAs(store, "k", 80, "k.bin")); },
     {{"k", bytes(80, 80)}, {"j", bytes(70, 70)}}},
    {"RemovalWhoseFileWentToAnotherKey", "removal begun",
     [](TQKVStorage& other) { EXPECT_TRUE(saveAs(other, "k", 50, "x.bin")); }, moveKOffItsFileAndGiveItToJ,
     [](TQKVStorage& store) {
       EXPECT_TRUE(store.removeItemForKey("k"));
       EXPECT_FALSE(store.itemExistsForKey("k"));
     },
     {{"j", bytes(70, 70)}}},
    {"RemovalBySizeOfAValueMadeSmallMeanwhile", "removal begun",
     [](TQKVStorage& other) { EXPECT_TRUE(saveAs(other, "k", 500, "x.bin")); }, moveKOffItsFileAndGiveItToJ,
     [](TQKVStorage& store) { EXPECT_TRUE(store.removeItemsLargerThanSize(100)); },
     {{"k", bytes(60, 60)}, {"j", bytes(70, 70)}}},
    // Once as many rows as there were have gone, what the other wrote meanwhile stays.
    {"RemoveAllBesideTheOtherOpener", "batch removed",
     [](TQKVStorage& other) { EXPECT_TRUE(saveAs(other, "k", 50, "x.bin")); }, moveKOffItsFileAndGiveItToJ,
     [](TQKVStorage& store) { EXPECT_FALSE(store.removeAllItems()) << "what was written meanwhile stays"; },
     {{"k", bytes(60, 60)}, {"j", bytes(70, 70)}}},
};

class KVStorageInterleaving : public KVStorageTest, public ::testing::WithParamInterface<Interleaving> {};

TEST_P(KVStorageInterleaving, DropsOnlyWhatItRead) {
  const Interleaving& c = GetParam();
  auto store = open(TQKVStorageMode::Mixed);
  auto other = open(TQKVStorageMode::Mixed);
  ASSERT_TRUE(store && other);
  c.before(*other);
  bool wrote = false;
  store->setStepHook([&](std::string_view step) {
    if (step != c.step || wrote) return;
    wrote = true;
    c.meanwhile(*other);
  });
  c.act(*store);
  store->setStepHook(nullptr);
  ASSERT_TRUE(wrote) << "the step was never reached";
  for (auto* storage : {store.get(), other.get()}) {
    for (const auto& [key, value] : c.kept) {
      EXPECT_EQ(storage->getItemValueForKey(key), value) << key << (storage == store.get() ? " here" : " there");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(OtherOpener, KVStorageInterleaving, ::testing::ValuesIn(kInterleavings),
                         [](const ::testing::TestParamInfo<Interleaving>& info) { return info.param.name; });

// A delete decides from the row and its file as they stand under the write lock, never from a
// row it read before: the other opener writes "k" again (or "j" in its place) so that the new row
// differs from the one this store read in one field only, SQLite giving it the same rowid where
// the field is not the rowid. Where the step falls inside this store's write transaction the
// other's write is refused; whatever it was told is written reads back, from both stores.
struct Rewrite {
  const char* name;
  std::function<void(TQKVStorage& other, ns::ManualClock& clock)> before;  // ahead of the removal
  const char* key;
  std::size_t size;
  const char* file;
};

const Rewrite kRewrites[] = {
    {"SameRowidNameSizeAndSecond", nullptr, "k", 50, "k.bin"},
    // A row written in between takes the next rowid (refused too under the lock).
    {"OtherRowid", [](TQKVStorage& other, ns::ManualClock&) { other.saveItemWithKey("b", bytes(5)); }, "k", 50,
     "k.bin"},
    {"OtherKey", nullptr, "j", 50, "k.bin"},
    {"OtherFileName", nullptr, "k", 50, "k2.bin"},
    {"OtherSize", nullptr, "k", 60, "k.bin"},
    {"OtherSecond", [](TQKVStorage&, ns::ManualClock& clock) { clock.advance(1s); }, "k", 50, "k.bin"},
};

struct DeleteBeside {
  const char* name;
  const char* step;
  // What this store does, with what it must answer.
  std::function<void(TQKVStorage& store, const Rewrite& rewrite)> act;
  bool removesTheRewrite;  // the removal comes after the write and names its key
};

ns::Data rewrittenValue(const Rewrite& r) { return ns::Data(r.size, 0x5a); }

const DeleteBeside kDeletes[] = {
    // The read found k's file cut short; the other then removed k and wrote it again whole.
    {"Read", "value file broken",
     [](TQKVStorage& store, const Rewrite& r) {
       auto value = store.getItemValueForKey("k");
       if (std::string(r.key) == "k") {
         EXPECT_EQ(value, rewrittenValue(r));
       } else {
         EXPECT_FALSE(value);
       }
     },
     false},
    {"RemoveAll", "batch removed",
     [](TQKVStorage& store, const Rewrite&) { EXPECT_FALSE(store.removeAllItems()) << "a row was written meanwhile"; },
     false},
    {"RemoveAllDeciding", "rows removed", [](TQKVStorage& store, const Rewrite&) { store.removeAllItems(); }, false},
    {"RemoveKeys", "removal begun",
     [](TQKVStorage& store, const Rewrite&) { EXPECT_TRUE(store.removeItemForKeys({"k", "a"})); }, true},
    {"RemoveKeysDeciding", "rows removed",
     [](TQKVStorage& store, const Rewrite&) { EXPECT_TRUE(store.removeItemForKeys({"k", "a"})); }, false},
    {"TrimToSize", "rows read", [](TQKVStorage& store, const Rewrite&) { EXPECT_TRUE(store.removeItemsToFitSize(15)); },
     false},
};

void PrintTo(const DeleteBeside& c, std::ostream* os) { *os << c.name; }
void PrintTo(const Rewrite& c, std::ostream* os) { *os << c.name; }

class KVStorageDeleteBeside : public KVStorageTest,
                              public ::testing::WithParamInterface<std::tuple<DeleteBeside, Rewrite>> {};

TEST_P(KVStorageDeleteBeside, TakesNoRowWrittenAfterItLooked) {
  const auto& [del, rewrite] = GetParam();
  auto store = open(TQKVStorageMode::Mixed);
  auto other = open(TQKVStorageMode::Mixed);
  ASSERT_TRUE(store && other);
  // "a" first, so that "k" holds the highest rowid, which a row written next gets again; "k" is
  // the least recently accessed.
  ASSERT_TRUE(store->saveItemWithKey("a", bytes(10, 1), std::string("a.bin"), std::nullopt));
  ASSERT_TRUE(store->saveItemWithKey("k", bytes(50, 2), std::string("k.bin"), std::nullopt));
  sqlOnSide(dbPath(), "update manifest set last_access_time = last_access_time + 1 where key = 'a';");
  if (std::string(del.name) == "Read") std::filesystem::resize_file(dataFile("k.bin"), 10);

  std::optional<bool> written;
  store->setStepHook([&](std::string_view step) {
    if (step != del.step || written) return;
    ns::LogCapture quiet;  // a write refused under the lock logs it
    if (rewrite.before) rewrite.before(*other, *clock_);
    other->removeItemForKey("k");
    written = other->saveItemWithKey(rewrite.key, rewrittenValue(rewrite), std::string(rewrite.file), std::nullopt);
  });
  del.act(*store, rewrite);
  store->setStepHook(nullptr);
  ASSERT_TRUE(written.has_value()) << "the step was never reached";
  if (std::string_view(del.step) == "rows read" || std::string_view(del.step) == "rows removed") {
    EXPECT_FALSE(*written) << "written under another opener's write lock";
  }
  if (*written) {
    for (auto* storage : {store.get(), other.get()}) {
      const char* where = storage == store.get() ? " here" : " there";
      if (del.removesTheRewrite && std::string(rewrite.key) == "k") {
        EXPECT_FALSE(storage->itemExistsForKey("k")) << where;
      } else {
        EXPECT_TRUE(storage->getItemValueForKey(rewrite.key) == rewrittenValue(rewrite)) << rewrite.key << " lost" << where;
      }
    }
  }
  // Every row left reads back whole, and the data folder holds the files of those rows only.
  std::vector<std::string> named;
  for (const char* key : {"a", "b", "j", "k"}) {
    auto info = store->getItemInfoForKey(key);
    if (!info) continue;
    EXPECT_EQ(store->getItemValueForKey(key).value_or(ns::Data{}).size(), static_cast<std::size_t>(info->size)) << key;
    if (info->filename) named.push_back(*info->filename);
  }
  std::sort(named.begin(), named.end());
  EXPECT_EQ(listFolder(folder_ / "data"), named);
}

INSTANTIATE_TEST_SUITE_P(
    OtherOpener, KVStorageDeleteBeside, ::testing::Combine(::testing::ValuesIn(kDeletes), ::testing::ValuesIn(kRewrites)),
    [](const ::testing::TestParamInfo<std::tuple<DeleteBeside, Rewrite>>& info) {
      return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// A row whose file has gone missing still holds its file's name. Another opener's save places
// no value under it, for this store's delete of that row would take the file along; and a delete
// that finds the name without its file leaves the name alone, for once it commits another save
// may take it. The other's acknowledged value reads back from both stores.
TEST_F(KVStorageTest, AFileNameOfARowWhoseFileIsGoneIsNotFree) {
  struct Way {
    const char* name;
    // Where the two meet. None: this store acts while the other's value file is in place; else
    // the other saves whole after this step of this store's act.
    const char* step;
    std::function<void(TQKVStorage& store)> act;
  };
  const Way ways[] = {
      {"read", nullptr, [](TQKVStorage& s) { EXPECT_FALSE(s.getItemValueForKey("k")); }},
      {"removal by key", nullptr, [](TQKVStorage& s) { EXPECT_TRUE(s.removeItemForKey("k")); }},
      {"removal by size", nullptr,
       [](TQKVStorage& s) { EXPECT_TRUE(s.removeItemsLargerThanSize(40)); }},
      {"overwrite", nullptr, [](TQKVStorage& s) { EXPECT_TRUE(s.saveItemWithKey("k", bytes(5))); }},
      {"removal by key, committed", "row removed",
       [](TQKVStorage& s) { EXPECT_TRUE(s.removeItemForKey("k")); }},
      {"overwrite, committed", "row written",
       [](TQKVStorage& s) { EXPECT_TRUE(s.saveItemWithKey("k", bytes(5))); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    TempFolder folder;
    auto store = TQKVStorage::initWithPath(folder.path(), TQKVStorageMode::Mixed);
    auto other = TQKVStorage::initWithPath(folder.path(), TQKVStorageMode::Mixed);
    ASSERT_TRUE(store && other);
    ASSERT_TRUE(store->saveItemWithKey("k", bytes(50, 1), std::string("k.bin"), std::nullopt));
    std::filesystem::remove(folder / "data/k.bin");

    bool met = false;
    bool saved = false;
    auto save = [&] {
      saved = other->saveItemWithKey("j", bytes(70, 2), std::string("k.bin"), std::nullopt);
    };
    if (!way.step) {
      other->setStepHook([&](std::string_view step) {
        if (step != "value file in place" || met) return;
        met = true;
        way.act(*store);
      });
      save();
    } else {
      store->setStepHook([&](std::string_view step) {
        if (step != way.step || met) return;
        met = true;
        save();
      });
      way.act(*store);
    }
    store->setStepHook(nullptr);
    other->setStepHook(nullptr);
    ASSERT_TRUE(met) << "the step was never reached";
    ASSERT_TRUE(saved);
    for (auto* storage : {store.get(), other.get()}) {
      EXPECT_EQ(storage->getItemValueForKey("j"), bytes(70, 2))
          << (storage == store.get() ? "here" : "there");
    }
    auto j = other->getItemInfoForKey("j");
    EXPECT_EQ(listFolder(folder / "data"),
              std::vector<std::string>{j ? j->filename.value_or("") : "(no row)"});
  }
}

// Which freed names a delete may delete is decided inside its transaction: once it commits, a
// name whose file was not there then is another opener's to take, and its save may place a file
// under it before its row comes. Here that save, on a thread of its own, places its file right
// after this store's commit and writes its row once this store's delete has ended: its
// acknowledged value reads back from both stores.
TEST_F(KVStorageTest, AFileAnotherOpenerPlacesUnderAFreedNameAfterTheCommitStays) {
  const std::pair<const char*, std::function<void(TQKVStorage&)>> ways[] = {
      {"removal by key", [](TQKVStorage& s) { EXPECT_TRUE(s.removeItemForKey("k")); }},
      {"read finding the file gone", [](TQKVStorage& s) { EXPECT_FALSE(s.getItemValueForKey("k")); }},
      {"trim to a count", [](TQKVStorage& s) { EXPECT_TRUE(s.removeItemsToFitCount(1)); }},
  };
  for (const auto& [name, act] : ways) {
    SCOPED_TRACE(name);
    TempFolder folder;
    auto store = TQKVStorage::initWithPath(folder.path(), TQKVStorageMode::Mixed);
    auto other = TQKVStorage::initWithPath(folder.path(), TQKVStorageMode::Mixed);
    ASSERT_TRUE(store && other);
    ASSERT_TRUE(store->saveItemWithKey("k", bytes(50, 1), std::string("k.bin"), std::nullopt));
    clock_->advance(2s);  // "k" is the oldest, the one a trim takes
    ASSERT_TRUE(store->saveItemWithKey("m", bytes(5)));
    std::filesystem::remove(folder / "data/k.bin");

    std::mutex mutex;
    std::condition_variable changed;
    bool placed = false, go = false, saved = false, met = false;
    std::thread saver;
    other->setStepHook([&](std::string_view step) {
      if (step != "value file in place") return;
      std::unique_lock lock(mutex);
      placed = true;
      changed.notify_all();
      changed.wait_for(lock, 60s, [&] { return go; });
    });
    store->setStepHook([&](std::string_view step) {
      if (step != "rows committed" || met) return;
      met = true;
      saver = std::thread([&] {
        saved = other->saveItemWithKey("j", bytes(70, 2), std::string("k.bin"), std::nullopt);
      });
      std::unique_lock lock(mutex);
      changed.wait_for(lock, 60s, [&] { return placed; });
    });
    act(*store);
    store->setStepHook(nullptr);
    {
      std::lock_guard lock(mutex);
      go = true;
    }
    changed.notify_all();
    if (saver.joinable()) saver.join();
    other->setStepHook(nullptr);
    ASSERT_TRUE(met) << "the step was never reached";
    ASSERT_TRUE(placed && saved);
    auto j = other->getItemInfoForKey("j");
    ASSERT_TRUE(j);
    EXPECT_EQ(j->filename, "k.bin") << "the save did not take the freed name";
    for (auto* storage : {store.get(), other.get()}) {
      EXPECT_EQ(storage->getItemValueForKey("j"), bytes(70, 2))
          << (storage == store.get() ? "here" : "there");
    }
  }
}

// Rows of an older store may share one file: a delete or an overwrite of one of them keeps the
// file while another row names it.
TEST_F(KVStorageTest, AFileAnotherRowNamesIsKept) {
  const std::pair<const char*, std::function<void(TQKVStorage&)>> rows[] = {
      {"remove the key", [](TQKVStorage& s) { EXPECT_TRUE(s.removeItemForKey("k")); }},
      {"remove keys", [](TQKVStorage& s) { EXPECT_TRUE(s.removeItemForKeys({"k"})); }},
      {"remove earlier", [](TQKVStorage& s) { EXPECT_TRUE(s.removeItemsEarlierThanTime(s.getItemInfoForKey("a")->accessTime)); }},
      {"trim to a size", [](TQKVStorage& s) { EXPECT_TRUE(s.removeItemsToFitSize(55)); }},
      {"trim to a count", [](TQKVStorage& s) { EXPECT_TRUE(s.removeItemsToFitCount(1)); }},
      {"overwrite", [](TQKVStorage& s) { EXPECT_TRUE(s.saveItemWithKey("k", bytes(5))); }},
      {"read with its size wrong", [](TQKVStorage& s) { EXPECT_FALSE(s.getItemValueForKey("k")); }},
  };
  for (const auto& [name, act] : rows) {
    SCOPED_TRACE(name);
    TempFolder folder;
    // Open beside it all along, so that no opening heals the rows below away.
    auto keeper = TQKVStorage::initWithPath(folder.path(), TQKVStorageMode::Mixed);
    ASSERT_NE(keeper, nullptr);
    ASSERT_TRUE(keeper->saveItemWithKey("k", bytes(50, 2), std::string("k.bin"), std::nullopt));
    ASSERT_TRUE(keeper->saveItemWithKey("a", bytes(40, 1)));
    // "a" names k's file, accessed later; "k" claims another size for the read.
    sqlOnSide(folder / "manifest.sqlite",
              "update manifest set filename = 'k.bin', size = 50, inline_data = null, "
              "last_access_time = last_access_time + 1 where key = 'a';");
    if (std::string(name) == "read with its size wrong") {
      sqlOnSide(folder / "manifest.sqlite", "update manifest set size = 51 where key = 'k';");
    }
    auto storage = TQKVStorage::initWithPath(folder.path(), TQKVStorageMode::Mixed);
    ASSERT_NE(storage, nullptr);
    act(*storage);
    EXPECT_EQ(storage->getItemValueForKey("a"), bytes(50, 2));
  }
}

// An overwrite never writes over the file its row names (a kill midway would pair the new bytes
// with the old row): while the name is taken the value goes to a variant of it, which the item
// reads back, and the next overwrite goes back to the plain name.
TEST_F(KVStorageTest, OverwritesUnderOneNameUseAFileOfTheirOwn) {
  auto storage = open(TQKVStorageMode::File);
  std::vector<std::string> names;
  for (std::uint8_t round = 1; round <= 4; round++) {
    ASSERT_TRUE(storage->saveItemWithKey("k", bytes(10 * round, round), std::string("k.bin"), std::nullopt));
    auto item = storage->getItemForKey("k");
    ASSERT_TRUE(item && item->filename);
    EXPECT_EQ(item->value, bytes(10 * round, round));
    EXPECT_EQ(listFolder(folder_ / "data"), std::vector<std::string>{*item->filename});
    names.push_back(*item->filename);
  }
  EXPECT_EQ(names[0], "k.bin");
  EXPECT_EQ(names[2], "k.bin");
  EXPECT_EQ(names[1].rfind("k.bin~", 0), 0u) << names[1];
  EXPECT_EQ(names[1].size(), std::string("k.bin~12345678").size());

  // Saving an item read back keeps its name from growing.
  auto item = storage->getItemForKey("k");
  ASSERT_TRUE(item);
  item->value = bytes(7, 9);
  ASSERT_TRUE(storage->saveItem(*item));
  EXPECT_EQ(storage->getItemForKey("k")->filename, "k.bin");
  ASSERT_TRUE(storage->saveItem(*storage->getItemForKey("k")));
  EXPECT_EQ(storage->getItemForKey("k")->filename->size(), std::string("k.bin~12345678").size());
  EXPECT_EQ(storage->getItemValueForKey("k"), bytes(7, 9));

  // A name at the length limit keeps its variant within it.
  const std::string longest(255, 'n');
  ASSERT_TRUE(storage->saveItemWithKey("long", bytes(3, 1), longest, std::nullopt));
  ASSERT_TRUE(storage->saveItemWithKey("long", bytes(4, 2), longest, std::nullopt));
  EXPECT_EQ(storage->getItemForKey("long")->filename->size(), 255u);
  EXPECT_EQ(storage->getItemValueForKey("long"), bytes(4, 2));
}

TEST_F(KVStorageTest, KeysGivenOneFileNameKeepTheirOwnValues) {
  auto storage = open(TQKVStorageMode::Mixed);
  ASSERT_TRUE(storage->saveItemWithKey("a", bytes(10, 1), std::string("shared"), ns::dataFromString("a")));
  ASSERT_TRUE(storage->saveItemWithKey("b", bytes(20, 2), std::string("shared"), ns::dataFromString("b")));
  EXPECT_EQ(storage->getItemValueForKey("a"), bytes(10, 1));
  EXPECT_EQ(storage->getItemValueForKey("b"), bytes(20, 2));
  ASSERT_TRUE(storage->removeItemForKey("b"));
  EXPECT_EQ(storage->getItemValueForKey("a"), bytes(10, 1));
  EXPECT_EQ(storage->getItemForKey("a")->extendedData, ns::dataFromString("a"));
}

TEST_F(KVStorageTest, RemovalByKeysAndBulkRemovals) {
  auto storage = open(TQKVStorageMode::Mixed);
  ASSERT_TRUE(storage->saveItemWithKey("a", bytes(10), std::string("a"), std::nullopt));
  ASSERT_TRUE(storage->saveItemWithKey("b", bytes(20)));
  ASSERT_TRUE(storage->saveItemWithKey("c", bytes(30)));
  EXPECT_TRUE(storage->removeItemForKeys({"a", "b"}));
  EXPECT_FALSE(fileExists(dataFile("a")));
  EXPECT_EQ(storage->getItemsCount(), 1);
  EXPECT_TRUE(storage->removeItemForKey("c"));
  EXPECT_EQ(storage->getItemsCount(), 0);

  // Larger than a size: INT32_MAX does nothing, 0 removes everything.
  ASSERT_TRUE(storage->saveItemWithKey("small", bytes(10)));
  ASSERT_TRUE(storage->saveItemWithKey("big", bytes(100), std::string("big"), std::nullopt));
  EXPECT_TRUE(storage->removeItemsLargerThanSize(INT32_MAX));
  EXPECT_EQ(storage->getItemsCount(), 2);
  EXPECT_TRUE(storage->removeItemsLargerThanSize(50));
  EXPECT_EQ(storage->getItemsCount(), 1);
  EXPECT_FALSE(fileExists(dataFile("big")));
  EXPECT_TRUE(storage->removeItemsLargerThanSize(0));
  EXPECT_EQ(storage->getItemsCount(), 0);

  // Earlier than a time: 0 does nothing, INT32_MAX removes everything.
  ASSERT_TRUE(storage->saveItemWithKey("old", bytes(10), std::string("old"), std::nullopt));
  clock_->advance(10s);
  ASSERT_TRUE(storage->saveItemWithKey("new", bytes(10)));
  std::int32_t newTime = storage->getItemInfoForKey("new")->accessTime;
  EXPECT_TRUE(storage->removeItemsEarlierThanTime(0));
  EXPECT_EQ(storage->getItemsCount(), 2);
  EXPECT_TRUE(storage->removeItemsEarlierThanTime(newTime));
  EXPECT_FALSE(storage->itemExistsForKey("old"));
  EXPECT_FALSE(fileExists(dataFile("old")));
  EXPECT_TRUE(storage->removeItemsEarlierThanTime(INT32_MAX));
  EXPECT_EQ(storage->getItemsCount(), 0);
}

// A removal that fails leaves the value readable: its file goes only after its row.
TEST_F(KVStorageTest, RemovingFailsWhileTheDatabaseIsBusy) {
  auto storage = open(TQKVStorageMode::Mixed);
  ns::LogCapture log;
  ASSERT_TRUE(storage->saveItemWithKey("a", bytes(1), std::string("a"), std::nullopt));
  ASSERT_TRUE(storage->saveItemWithKey("b", bytes(1)));
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(dbPath().c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "begin immediate;", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_FALSE(storage->removeItemForKeys({"a", "b"}));
  EXPECT_TRUE(log.contains("-[TQKVStorage _dbDeleteItemWithKeys:] line:"));
  EXPECT_TRUE(log.contains("sqlite delete error (5): database is locked"));
  // With error logs off the same failure is silent.
  storage->setErrorLogsEnabled(false);
  std::size_t logged = log.lines().size();
  EXPECT_FALSE(storage->removeItemForKeys({"a", "b"}));
  EXPECT_EQ(log.lines().size(), logged);
  storage->setErrorLogsEnabled(true);
  EXPECT_FALSE(storage->removeItemForKey("a"));
  ASSERT_EQ(sqlite3_exec(other, "commit;", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  EXPECT_EQ(storage->getItemsCount(), 2);
  EXPECT_EQ(storage->getItemValueForKey("a"), bytes(1));
  EXPECT_TRUE(storage->removeItemForKeys({"a", "b"}));
  EXPECT_EQ(storage->getItemsCount(), 0);
}

TEST_F(KVStorageTest, TrimToCountRemovesTheLeastRecentlyAccessed) {
  auto storage = open(TQKVStorageMode::Mixed);
  for (int i = 0; i < 40; i++) {
    ASSERT_TRUE(storage->saveItemWithKey("k" + std::to_string(i), bytes(10), std::nullopt, std::nullopt));
    clock_->advance(1s);
  }
  // Reading k0 makes it the most recent.
  ASSERT_TRUE(storage->getItemForKey("k0"));
  EXPECT_TRUE(storage->removeItemsToFitCount(3));
  EXPECT_EQ(storage->getItemsCount(), 3);
  for (const char* key : {"k0", "k38", "k39"}) EXPECT_TRUE(storage->itemExistsForKey(key)) << key;
  EXPECT_TRUE(storage->removeItemsToFitCount(INT32_MAX));
  EXPECT_TRUE(storage->removeItemsToFitCount(5));
  EXPECT_EQ(storage->getItemsCount(), 3);
  EXPECT_TRUE(storage->removeItemsToFitCount(0));
  EXPECT_EQ(storage->getItemsCount(), 0);
}

TEST_F(KVStorageTest, TrimToSizeDeletesFilesOldestFirst) {
  auto storage = open(TQKVStorageMode::Mixed);
  for (int i = 0; i < 20; i++) {
    std::string key = "k" + std::to_string(i);
    ASSERT_TRUE(storage->saveItemWithKey(key, bytes(100), key, std::nullopt));
    clock_->advance(1s);
  }
  EXPECT_TRUE(storage->removeItemsToFitSize(550));
  EXPECT_EQ(storage->getItemsSize(), 500);
  EXPECT_EQ(listFolder(folder_ / "data").size(), 5u);
  EXPECT_TRUE(storage->itemExistsForKey("k15"));
  EXPECT_FALSE(storage->itemExistsForKey("k14"));
}

TEST_F(KVStorageTest, TotalsPast2GiBClampAndTrimsStillWork) {
  auto storage = open(TQKVStorageMode::SQLite);
  for (const char* key : {"a", "b", "c"}) ASSERT_TRUE(storage->saveItemWithKey(key, bytes(10)));
  clock_->advance(1s);
  ASSERT_TRUE(storage->saveItemWithKey("d", bytes(10)));
  // Recorded sizes of 1.5 GB each: 4.5 GB in all.
  sqlOnSide(dbPath(), "update manifest set size = 1500000000 where key in ('a', 'b', 'c');");
  EXPECT_EQ(storage->getItemsSize(), INT32_MAX);
  EXPECT_EQ(storage->getItemsSize64(), 4500000010LL);
  EXPECT_TRUE(storage->removeItemsToFitSize(100));
  EXPECT_EQ(storage->getItemsSize(), 10);
  EXPECT_TRUE(storage->itemExistsForKey("d"));
}

TEST_F(KVStorageTest, RemoveAllWithProgressReportsEachBatch) {
  auto storage = open(TQKVStorageMode::Mixed);
  std::vector<std::pair<int, int>> progress;
  std::vector<bool> ends;
  auto record = [&](int removed, int total) { progress.emplace_back(removed, total); };
  auto end = [&](bool error) { ends.push_back(error); };

  storage->removeAllItemsWithProgressBlock(record, end);
  EXPECT_TRUE(progress.empty());
  EXPECT_EQ(ends, std::vector<bool>{false});

  for (int i = 0; i < 70; i++) {
    std::string key = "k" + std::to_string(i);
    ASSERT_TRUE(storage->saveItemWithKey(key, bytes(5), i % 2 ? std::optional(key) : std::nullopt, std::nullopt));
  }
  ends.clear();
  storage->removeAllItemsWithProgressBlock(record, end);
  EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{32, 70}, {64, 70}, {70, 70}}));
  EXPECT_EQ(ends, std::vector<bool>{false});
  EXPECT_EQ(storage->getItemsCount(), 0);
  EXPECT_TRUE(listFolder(folder_ / "data").empty());
  storage->removeAllItemsWithProgressBlock(nullptr, nullptr);  // both blocks optional
}

TEST_F(KVStorageTest, RemoveAllMovesDataToTheTrashAndEmptiesIt) {
  auto storage = open(TQKVStorageMode::Mixed);
  for (int i = 0; i < 5; i++) {
    std::string key = "k" + std::to_string(i);
    ASSERT_TRUE(storage->saveItemWithKey(key, bytes(100), key, std::nullopt));
  }
  ASSERT_TRUE(storage->removeAllItems());
  EXPECT_EQ(storage->getItemsCount(), 0);
  EXPECT_TRUE(listFolder(folder_ / "data").empty());
  EXPECT_TRUE(waitFor([&] { return listFolder(folder_ / "trash").empty(); }));
  // The store goes on working on its new database.
  ASSERT_TRUE(storage->saveItemWithKey("after", bytes(100), std::string("after"), std::nullopt));
  EXPECT_EQ(storage->getItemValueForKey("after"), bytes(100));
}

// Beside another store on the folder, removing everything keeps the database and the data
// folder it has open, so what it writes afterwards is there for every opener.
TEST_F(KVStorageTest, RemoveAllBesideAnotherStoreLeavesItsFolderInPlace) {
  auto first = open(TQKVStorageMode::Mixed);
  auto second = open(TQKVStorageMode::Mixed);
  ASSERT_TRUE(first->saveItemWithKey("file", bytes(100), std::string("file"), std::nullopt));
  ASSERT_TRUE(second->saveItemWithKey("inline", bytes(10)));
  ASSERT_TRUE(first->removeAllItems());
  EXPECT_EQ(second->getItemsCount(), 0);
  EXPECT_TRUE(listFolder(folder_ / "data").empty());

  ASSERT_TRUE(second->saveItemWithKey("after", bytes(100, 3), std::string("after"), std::nullopt));
  EXPECT_EQ(first->getItemValueForKey("after"), bytes(100, 3));
  second.reset();
  EXPECT_EQ(open(TQKVStorageMode::Mixed)->getItemValueForKey("after"), bytes(100, 3));
}

// Beside another opener, removing everything takes the rows that were there when it began. What
// the other writes after its first batch stays, from either store, and the answer is NO.
TEST_F(KVStorageTest, RemoveAllBesideAnotherOpenerKeepsWhatItWritesMeanwhile) {
  struct Case {
    const char* name;
    std::function<void(TQKVStorage& other)> meanwhile;
    std::map<std::string, ns::Data> kept;
  };
  const Case cases[] = {
      {"an overwrite",
       [](TQKVStorage& o) {
         EXPECT_TRUE(o.saveItemWithKey("r35", bytes(8, 0xee), std::string("r35"), std::nullopt));
       },
       {{"r35", bytes(8, 0xee)}}},
      // The newest row holds the highest rowid, which the next row written takes back.
      {"a removal plus a new key",
       [](TQKVStorage& o) {
         EXPECT_TRUE(o.removeItemForKey("r69"));
         EXPECT_TRUE(o.saveItemWithKey("n1", bytes(9, 0xdd), std::string("n1"), std::nullopt));
       },
       {{"n1", bytes(9, 0xdd)}}},
      {"a key removed and written again",
       [](TQKVStorage& o) {
         EXPECT_TRUE(o.removeItemForKey("r69"));
         EXPECT_TRUE(o.saveItemWithKey("r69", bytes(6, 0xcc), std::string("r69"), std::nullopt));
       },
       {{"r69", bytes(6, 0xcc)}}},
      {"new keys",
       [](TQKVStorage& o) {
         EXPECT_TRUE(o.saveItemWithKey("n1", bytes(9, 0xd1)));
         EXPECT_TRUE(o.saveItemWithKey("n2", bytes(9, 0xd2), std::string("n2"), std::nullopt));
       },
       {{"n1", bytes(9, 0xd1)}, {"n2", bytes(9, 0xd2)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    auto store = TQKVStorage::initWithPath(folder.path(), TQKVStorageMode::Mixed);
    auto other = TQKVStorage::initWithPath(folder.path(), TQKVStorageMode::Mixed);
    ASSERT_TRUE(store && other);
    // Oldest first: r0 to r69, every other one in a file.
    for (int i = 0; i < 70; i++) {
      std::string key = "r" + std::to_string(i);
      ASSERT_TRUE(other->saveItemWithKey(key, bytes(5), i % 2 ? std::optional(key) : std::nullopt,
                                         std::nullopt));
      clock_->advance(1s);
    }
    int batches = 0;
    store->setStepHook([&](std::string_view step) {
      if (step == "batch removed" && ++batches == 1) c.meanwhile(*other);
    });
    EXPECT_FALSE(store->removeAllItems());
    store->setStepHook(nullptr);
    ASSERT_GE(batches, 2);
    std::vector<std::string> files;
    for (auto* storage : {store.get(), other.get()}) {
      EXPECT_EQ(storage->getItemsCount(), static_cast<std::int32_t>(c.kept.size()));
      for (const auto& [key, value] : c.kept)
        EXPECT_EQ(storage->getItemValueForKey(key), value) << key;
    }
    for (const auto& [key, value] : c.kept) {
      auto info = other->getItemInfoForKey(key);
      if (info && info->filename) files.push_back(*info->filename);
    }
    auto present = listFolder(folder / "data");
    std::sort(present.begin(), present.end());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(present, files);
  }
}

TEST_F(KVStorageTest, ACorruptDatabaseIsResetOnce) {
  std::filesystem::create_directories(folder_ / "data");
  std::ofstream(dataFile("orphan")) << "old value";
  std::ofstream(dbPath()) << std::string(4096, 'G');
  ns::LogCapture log;
  auto storage = open(TQKVStorageMode::Mixed);
  ASSERT_NE(storage, nullptr);
  EXPECT_TRUE(log.contains("sqlite exec error"));
  EXPECT_EQ(storage->getItemsCount(), 0);
  EXPECT_FALSE(fileExists(dataFile("orphan")));
  EXPECT_TRUE(waitFor([&] { return listFolder(folder_ / "trash").empty(); }));
  ASSERT_TRUE(storage->saveItemWithKey("k", bytes(3)));
  EXPECT_EQ(storage->getItemValueForKey("k"), bytes(3));
}

// A database that will not open (here: its name taken by a folder for a moment) is reset only by
// a store that opens the folder alone; beside a live store the opening fails and the values stay.
TEST_F(KVStorageTest, ADatabaseThatWillNotOpenIsNotResetUnderAnotherStore) {
  auto live = open(TQKVStorageMode::Mixed);
  ASSERT_TRUE(live->saveItemWithKey("k", bytes(30), std::string("k.bin"), std::nullopt));
  std::filesystem::rename(dbPath(), dbPath() + "-aside");
  std::filesystem::create_directory(dbPath());
  {
    ns::LogCapture log;
    EXPECT_EQ(TQKVStorage::initWithPath(folder_.path(), TQKVStorageMode::Mixed), nullptr);
    EXPECT_TRUE(log.contains("TQKVStorage init error: fail to open sqlite db."));
  }
  std::filesystem::remove(dbPath());
  std::filesystem::rename(dbPath() + "-aside", dbPath());
  EXPECT_TRUE(fileExists(dataFile("k.bin")));
  EXPECT_EQ(live->getItemValueForKey("k"), bytes(30));
  live.reset();
  EXPECT_EQ(open(TQKVStorageMode::Mixed)->getItemValueForKey("k"), bytes(30));
}

TEST_F(KVStorageTest, FailedOpensBackOffAndStopAfterEight) {
  auto storage = open(TQKVStorageMode::SQLite);
  ASSERT_TRUE(storage->saveItemWithKey("k", bytes(3)));
  ns::LogCapture log;
  // Put a file where the folder is, so the database cannot be opened again.
  std::string aside = folder_.path() + "-aside";
  std::filesystem::rename(folder_.path(), aside);
  std::ofstream(folder_.path()) << "x";
  auto restore = [&] {
    std::filesystem::remove(folder_.path());
    std::filesystem::rename(aside, folder_.path());
  };

  EXPECT_FALSE(storage->removeAllItems());  // 1 failed open
  EXPECT_TRUE(log.contains("sqlite open failed"));
  restore();
  // Within 2 s of the failure no reopen is tried, even though it would work now.
  clock_->advance(2s);
  EXPECT_EQ(storage->getItemsCount(), -1);
  clock_->advance(1ms);
  EXPECT_EQ(storage->getItemsCount(), 1);  // the old database, which the failed reset could not reach

  // Eight failures in a row: no more retries until an explicit open succeeds.
  std::filesystem::rename(folder_.path(), aside);
  std::ofstream(folder_.path()) << "x";
  EXPECT_FALSE(storage->removeAllItems());
  for (int i = 1; i < 8; i++) {
    clock_->advance(3s);
    EXPECT_EQ(storage->getItemsCount(), -1);
  }
  restore();
  clock_->advance(10s);
  EXPECT_EQ(storage->getItemsCount(), -1);
  EXPECT_TRUE(storage->removeAllItems());
  EXPECT_EQ(storage->getItemsCount(), 0);
}

}  // namespace
