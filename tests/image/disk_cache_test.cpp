/*
 * Runs the disk cache against real temporary folders and checks what ends up in them. A value
 * passes through the archive block, is kept in a database row or in a file under data depending on
 * its length, and comes back through the unarchive block. The fixture replaces the clock and the
 * home folder for the whole process, so ages and the periodic trim follow time that the tests move
 * by hand. Work that the cache does on its own queue is awaited through futures or by polling with
 * waitFor.
 */
#include "image/TQDiskCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <limits>
#include <thread>

#include "platform/foundation/Exception.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/security/Digest.h"
#include "tests/image/cache_helpers.h"

namespace {

using cachetest::listFolder;
using cachetest::TempFolder;
using cachetest::waitFor;
using namespace std::chrono_literals;

// Bytes stored as they are, so their length is the archive's length.
std::optional<ns::Data> passBytes(const ns::Value& object) {
  if (auto data = object.asData()) return *data;
  return std::nullopt;
}
// The counterpart of passBytes. The two are set together, since the default unarchiver expects a
// keyed archive and would treat plain bytes as a miss.
ns::Value keepBytes(const ns::Data& data) { return ns::Value(data); }

// An object with identity, unlike plain bytes, so extended data can be attached to it and a test
// can tell a rebuilt instance from the one it stored.
struct Thing : ns::Object {
  explicit Thing(std::string t) : text(std::move(t)) {}
  std::string text;
};

template <class T>
T waitForResult(std::future<T>& future) {
  // Records a failure if the result takes longer than five seconds. get() uses the future up, so
  // each one can be passed here once.
  EXPECT_EQ(future.wait_for(5s), std::future_status::ready);
  return future.get();
}

class DiskCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Installed before the test body opens a cache, so the cache's timestamps and timers follow
    // this clock from the start.
    clock_ = ns::ManualClock::install();
    ns::AppHome::setCurrent(std::make_shared<ns::AppHome>(home_.path()));
  }
  void TearDown() override {
    // These three are process-wide. Passing null takes the test's replacements out again, so that
    // they do not leak into the next test. Caches held by the test body are already released at
    // this point.
    ns::FileManager::setFileSystemProvider(nullptr);
    ns::AppHome::setCurrent(nullptr);
    ns::Clock::setCurrent(nullptr);
  }
  std::shared_ptr<TQDiskCache> bytesCache(const std::string& path, std::uint64_t threshold = 20480) {
    // If a cache for this folder is still alive, that one is returned and keeps its own threshold;
    // the threshold given here counts just for a fresh opening.
    auto cache = TQDiskCache::initWithPath(path, threshold);
    EXPECT_NE(cache, nullptr);
    // With these blocks the stored length equals the value's length, so tests can reckon costs and
    // thresholds in plain bytes.
    cache->setCustomArchiveBlock(passBytes);
    cache->setCustomUnarchiveBlock(keepBytes);
    return cache;
  }

  TempFolder home_;
  TempFolder folder_;
  std::shared_ptr<ns::ManualClock> clock_;
};

TEST_F(DiskCacheTest, CreationAndOneInstancePerFolder) {
  try {
    TQDiskCache refused;
    // Reached if the constructor did not throw.
    FAIL() << "constructed without a path";
  } catch (const ns::Exception& error) {
    EXPECT_EQ(error.name(), "TQDiskCache init error");
    EXPECT_EQ(error.reason(),
              "TQDiskCache must be initialized with a path. Use 'initWithPath:' or 'initWithPath:inlineThreshold:' "
              "instead.");
  }
  EXPECT_EQ(TQDiskCache::initWithPath(""), nullptr);

  auto first = TQDiskCache::initWithPath(folder_.path());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->inlineThreshold(), 20480u);
  auto again = TQDiskCache::initWithPath(folder_.path(), 0);
  EXPECT_EQ(again, first);
  EXPECT_EQ(again->inlineThreshold(), 20480u);  // the live one's, not the one asked for

  // The registry must not keep a cache alive. Once both references are dropped the instance has to
  // go, possibly a little later while its queue finishes, and a new opening takes the threshold it
  // asks for.
  std::weak_ptr<TQDiskCache> weak = first;
  first.reset();
  again.reset();
  EXPECT_TRUE(waitFor([&] { return weak.expired(); }));
  auto fresh = TQDiskCache::initWithPath(folder_.path(), 0);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->inlineThreshold(), 0u);
}

// One folder reached by other spellings of its path (a relative one, "." and doubled or trailing
// "/", a symbolic link) is one cache, so never two stores that heal each other's writes away.
TEST_F(DiskCacheTest, EverySpellingOfAFolderReachesItsOneCache) {
  const std::string path = folder_ / "cache";  // made by the first opening
  auto cache = TQDiskCache::initWithPath(path);
  ASSERT_NE(cache, nullptr);
  std::filesystem::create_symlink(path, folder_ / "link");
  // The link/../cache spelling goes through the link's target and up to its parent, which is the
  // same folder, so it names the cache whether it is resolved on disk or as text.
  const std::string spellings[] = {folder_.path() + "/./cache", folder_.path() + "//cache", path + "/",
                                   folder_ / "link", folder_ / "link/../cache",
                                   std::filesystem::relative(path).string()};
  for (const std::string& spelling : spellings) {
    // Compares addresses: two equal but separate instances would not do.
    EXPECT_EQ(TQDiskCache::initWithPath(spelling).get(), cache.get()) << spelling;
  }
  // A folder first opened, before it exists, by a spelling that ends in "/".
  const std::string fresh = folder_ / "fresh";
  // The folder does not exist yet, so its path cannot be resolved on disk before the opening
  // creates it. The later spelling without the slash must still match.
  auto first = TQDiskCache::initWithPath(fresh + "/");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(TQDiskCache::initWithPath(fresh).get(), first.get());
}

// A row that another writer of the format stored with an empty file name beside an inline value
// is that value, whether the cache keeps values inline or in files.
TEST_F(DiskCacheTest, ReadsAnInlineValueStoredWithAnEmptyFileName) {
  // With threshold 0 the cache puts its own values in files, so this round shows that reading goes
  // by the row and not by the threshold.
  for (std::uint64_t threshold : {std::uint64_t{20480}, std::uint64_t{0}}) {
    SCOPED_TRACE(threshold);
    TempFolder folder;
    // The row is written before the cache opens the folder. It holds the key, the empty file name,
    // the size 3 and the three bytes 0x41 0x42 0x43, which are ABC.
    cachetest::writeStoreAsAnotherWriter(folder.path(),
                                         "insert into manifest values ('k', '', 3, x'414243', 1, 1, null);");
    auto cache = bytesCache(folder.path(), threshold);
    EXPECT_TRUE(cache->containsObjectForKey("k"));
    EXPECT_EQ(cache->objectForKey("k"), ns::Value(ns::dataFromString("ABC")));
  }
}

TEST_F(DiskCacheTest, InlineThresholdDecidesBetweenRowAndFile) {
  struct Case {
    std::uint64_t threshold;
    std::size_t length;
    bool inFile;
  };
  // The threshold itself is still inline: 20480 bytes stay in the row and 20481 go to a file. With
  // 0 a single byte already goes to a file, and with the largest value 100000 bytes stay in the
  // row.
  for (Case c : {Case{20480, 20480, false}, Case{20480, 20481, true}, Case{0, 1, true},
                 Case{std::numeric_limits<std::uint64_t>::max(), 100000, false}}) {
    SCOPED_TRACE(std::to_string(c.threshold) + " " + std::to_string(c.length));
    TempFolder folder;
    auto cache = bytesCache(folder.path(), c.threshold);
    ns::Data value(c.length, 0x5a);
    cache->setObject(ns::Value(value), "http://example.com/a.png");
    auto files = listFolder(folder.path() + "/data");
    if (c.inFile) {
      // Without a custom file name block the file is named by the MD5 of the key in hex.
      EXPECT_EQ(files, std::vector<std::string>{cc::md5Hex("http://example.com/a.png")});
    } else {
      EXPECT_TRUE(files.empty());
    }
    EXPECT_EQ(cache->objectForKey("http://example.com/a.png"), ns::Value(value));
    // The cost is the stored length and does not depend on where the value lies.
    EXPECT_EQ(cache->totalCost(), static_cast<std::int64_t>(c.length));
  }
}

TEST_F(DiskCacheTest, CustomFileNamesStayInsideTheDataFolder) {
  auto cache = bytesCache(folder_.path(), 0);
  // Threshold 0 sends both values to files, so the name block matters for each of them.
  cache->setCustomFileNameBlock([](const std::string& key) { return key == "escape" ? "../outside" : key + ".bin"; });
  cache->setObject(ns::Value(ns::Data(10, 1)), "plain");
  cache->setObject(ns::Value(ns::Data(10, 1)), "escape");
  EXPECT_EQ(listFolder(folder_.path() + "/data"), std::vector<std::string>{"plain.bin"});
  // From the data folder, ../outside would land directly in the cache folder, which is where this
  // looks.
  EXPECT_FALSE(std::filesystem::exists(folder_.path() + "/outside"));
  // A value whose file name is refused leaves no row behind either, so the key is absent and not
  // broken.
  EXPECT_FALSE(cache->containsObjectForKey("escape"));
}

TEST_F(DiskCacheTest, ArchivesValuesAndSurvivesBadBytes) {
  auto cache = TQDiskCache::initWithPath(folder_.path());
  // No custom blocks are set yet, so this goes through the keyed archiver and back.
  ns::Dictionary dictionary{{"name", ns::Value("icon")}, {"scale", ns::Value(2.0)}};
  cache->setObject(ns::Value(dictionary), "dict");
  EXPECT_EQ(cache->objectForKey("dict"), ns::Value(dictionary));
  EXPECT_TRUE(cache->containsObjectForKey("dict"));

  // Bytes the keyed unarchiver does not accept are a miss.
  cache->setCustomArchiveBlock([](const ns::Value&) { return ns::dataFromString("not an archive"); });
  cache->setObject(ns::Value(1), "garbage");
  // Removing the block affects later writes only; the bytes already stored under garbage stay as
  // they are.
  cache->setCustomArchiveBlock(nullptr);
  // The key exists because a row does. Whether its bytes can be unarchived shows up when the
  // object is read.
  EXPECT_TRUE(cache->containsObjectForKey("garbage"));
  EXPECT_TRUE(cache->objectForKey("garbage").isNil());

  // Blocks that throw give nothing stored and nil read back.
  cache->setCustomUnarchiveBlock([](const ns::Data&) -> ns::Value { throw std::runtime_error("bad"); });
  EXPECT_TRUE(cache->objectForKey("dict").isNil());
  cache->setCustomArchiveBlock([](const ns::Value&) -> std::optional<ns::Data> { throw std::runtime_error("bad"); });
  cache->setObject(ns::Value(1), "thrown");
  EXPECT_FALSE(cache->containsObjectForKey("thrown"));

  // The archive block that throws is still set, so removing through nil must not depend on
  // archiving.
  cache->setObject(ns::Value(), "dict");  // nil removes
  EXPECT_FALSE(cache->containsObjectForKey("dict"));
}

TEST_F(DiskCacheTest, ExtendedDataTravelsWithTheValue) {
  auto cache = TQDiskCache::initWithPath(folder_.path());
  cache->setCustomArchiveBlock([](const ns::Value& object) -> std::optional<ns::Data> {
    // Things are stored as their text and anything else goes through passBytes, so the same block
    // also serves the plain bytes at the end of the test.
    if (auto thing = object.asObject<Thing>()) return ns::dataFromString(thing->text);
    return passBytes(object);
  });
  cache->setCustomUnarchiveBlock(
      [](const ns::Data& data) { return ns::Value(std::make_shared<Thing>(ns::stringFromData(data))); });

  // Attached to an object.
  auto thing = std::make_shared<Thing>("pixels");
  EXPECT_FALSE(TQDiskCache::getExtendedDataFromObject(ns::Value(thing)));
  // Attached before the store, because the cache picks the extended data up from the object when
  // it writes.
  TQDiskCache::setExtendedData(ns::dataFromString("scale=2"), ns::Value(thing));
  cache->setObject(ns::Value(thing), "k");
  ns::Value back = cache->objectForKey("k");
  ASSERT_TRUE(back.asObject<Thing>());
  // A different instance proves that the object was rebuilt from stored bytes, so its extended
  // data came from the store too.
  EXPECT_NE(back.asObject<Thing>(), thing);
  EXPECT_EQ(back.asObject<Thing>()->text, "pixels");
  EXPECT_EQ(TQDiskCache::getExtendedDataFromObject(back), ns::dataFromString("scale=2"));
  // An empty optional detaches the data again.
  TQDiskCache::setExtendedData(std::nullopt, ns::Value(thing));
  EXPECT_FALSE(TQDiskCache::getExtendedDataFromObject(ns::Value(thing)));

  // Given beside plain bytes, which cannot carry it themselves.
  cache->setCustomUnarchiveBlock(keepBytes);
  cache->setObject(ns::Value(ns::dataFromString("encoded")), "bytes", ns::dataFromString("scale=3"));
  std::optional<ns::Data> extended;
  // This form returns the extended data through its second argument, as the value itself has
  // nothing to attach it to.
  EXPECT_EQ(cache->objectForKey("bytes", extended), ns::Value(ns::dataFromString("encoded")));
  EXPECT_EQ(extended, ns::dataFromString("scale=3"));
}

TEST_F(DiskCacheTest, TrimsByCountCostAndAge) {
  auto cache = bytesCache(folder_.path());
  // k0 is written at 0 s and k9 at 90 s, and the clock ends at 100 s. The distinct times give the
  // trims a definite order, oldest first.
  for (int i = 0; i < 10; i++) {
    cache->setObject(ns::Value(ns::Data(100, 1)), "k" + std::to_string(i));
    clock_->advance(10s);
  }
  // Drops k0 and k1.
  cache->trimToCount(8);
  EXPECT_EQ(cache->totalCount(), 8);
  EXPECT_FALSE(cache->containsObjectForKey("k1"));
  // At 100 bytes each, 500 leaves k5 to k9.
  cache->trimToCost(500);
  EXPECT_EQ(cache->totalCost(), 500);
  EXPECT_TRUE(cache->containsObjectForKey("k5"));
  // The limit lies between k6, written 40 s ago, and k7, so k7, k8 and k9 remain.
  cache->trimToAge(35);  // k5 was written 50 s ago, k7 30 s ago
  EXPECT_EQ(cache->totalCount(), 3);
  EXPECT_TRUE(cache->containsObjectForKey("k7"));
  cache->trimToAge(0);
  EXPECT_EQ(cache->totalCount(), 0);
}

TEST_F(DiskCacheTest, BackgroundTrimEvery60SecondsKeepsFreeSpace) {
  auto cache = bytesCache(folder_.path());
  for (int i = 0; i < 10; i++) {
    cache->setObject(ns::Value(ns::Data(100, 1)), "k" + std::to_string(i));
    clock_->advance(1s);
  }
  // Atomic because the provider may be called from the cache's queue while the test thread runs.
  std::atomic<std::uint64_t> free{1000};
  ns::FileManager::setFileSystemProvider([&](const std::string&) {
    return std::optional<ns::FileSystemAttributes>(ns::FileSystemAttributes{1u << 30, free.load()});
  });
  // 300 bytes short of the free space wanted: the cache gives up 300 of its 1000.
  cache->setFreeDiskSpaceLimit(1300);
  // Moving the clock by the whole interval makes the periodic trim due. It runs in the background,
  // so its effect is polled for.
  clock_->advance(60s);
  EXPECT_TRUE(waitFor([&] { return cache->totalCost() == 700; }));
  // The three oldest entries, k0 to k2, make up the 300 bytes.
  EXPECT_FALSE(cache->containsObjectForKey("k2"));
  EXPECT_TRUE(cache->containsObjectForKey("k3"));

  // A limit above the free space plus the whole cache empties it.
  // (The next run is scheduled from the last one, so the clock is moved until it comes.)
  cache->setFreeDiskSpaceLimit(5000);
  EXPECT_TRUE(waitFor([&] {
    clock_->advance(1s);
    return cache->totalCount() == 0;
  }));
}

TEST_F(DiskCacheTest, AfterTerminationEveryCallIsHarmless) {
  auto cache = bytesCache(folder_.path());
  cache->setObject(ns::Value(ns::Data(5, 1)), "k");
  // Stands in for the application's shutdown. The cache has to have reacted by the time post
  // returns, as the next line already expects the key to be gone.
  ns::NotificationCenter::defaultCenter()->post("UIApplicationWillTerminateNotification");
  EXPECT_FALSE(cache->containsObjectForKey("k"));
  EXPECT_TRUE(cache->objectForKey("k").isNil());
  EXPECT_EQ(cache->totalCount(), 0);
  EXPECT_EQ(cache->totalCost(), 0);
  // These calls have no result to check; they must simply return without throwing.
  cache->setObject(ns::Value(ns::Data(5, 1)), "other");
  cache->removeObjectForKey("k");
  cache->removeAllObjects();
  cache->trimToCount(0);
  cache->trimToAge(0);
  std::promise<bool> ended;
  auto end = ended.get_future();
  // The end block still has to run, with its error flag set, or a caller waiting for it would
  // hang. A null progress block is allowed.
  cache->removeAllObjectsWithProgressBlock(nullptr, [&](bool error) { ended.set_value(error); });
  EXPECT_TRUE(waitForResult(end));
}

TEST_F(DiskCacheTest, BlockFormsRunOnTheCacheQueue) {
  auto cache = bytesCache(folder_.path());
  std::promise<void> stored;
  cache->setObject(ns::Value(ns::Data(3, 9)), "k", [&] { stored.set_value(); });
  // Taking the future after the call is fine: a promise keeps a value that was set before anyone
  // asked.
  auto storedFuture = stored.get_future();
  waitForResult(storedFuture);

  std::promise<std::pair<std::string, ns::Value>> read;
  cache->objectForKey("k", [&](const std::string& key, const ns::Value& object) {
    read.set_value({key, object});
  });
  auto readFuture = read.get_future();
  auto result = waitForResult(readFuture);
  EXPECT_EQ(result.first, "k");
  EXPECT_EQ(result.second, ns::Value(ns::Data(3, 9)));

  std::promise<std::int64_t> count;
  cache->totalCountWithBlock([&](std::int64_t n) { count.set_value(n); });
  auto countFuture = count.get_future();
  EXPECT_EQ(waitForResult(countFuture), 1);

  std::promise<std::vector<std::pair<int, int>>> removed;
  // Shared and captured by value in both blocks, so the list outlives whichever of them finishes
  // last.
  auto progress = std::make_shared<std::vector<std::pair<int, int>>>();
  cache->removeAllObjectsWithProgressBlock([progress](int done, int total) { progress->emplace_back(done, total); },
                                           [&, progress](bool error) {
                                             EXPECT_FALSE(error);
                                             // Hands over a copy through the promise, so the test
                                             // thread does not read the list while the queue may
                                             // still hold it.
                                             removed.set_value(*progress);
                                           });
  auto removedFuture = removed.get_future();
  // One stored entry gives one progress call, 1 of 1.
  EXPECT_EQ(waitForResult(removedFuture), (std::vector<std::pair<int, int>>{{1, 1}}));
  EXPECT_EQ(cache->totalCount(), 0);
}

TEST_F(DiskCacheTest, DescriptionNamesThePath) {
  auto cache = TQDiskCache::initWithPath(folder_.path());
  std::string text = cache->description();
  // rfind with position 0 matches at the very start or not at all, so this is a prefix check. The
  // address after 0x differs from run to run.
  EXPECT_EQ(text.rfind("<TQDiskCache: 0x", 0), 0u);
  EXPECT_NE(text.find("> (" + folder_.path() + ")"), std::string::npos) << text;
  cache->setName("icons");
  EXPECT_NE(cache->description().find("> (icons:" + folder_.path() + ")"), std::string::npos);
}

TEST_F(DiskCacheTest, ReadersAndWritersOnSeveralThreads) {
  auto cache = bytesCache(folder_.path(), 64);
  std::vector<std::thread> threads;
  std::atomic<int> misses{0};
  for (int t = 0; t < 4; t++) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 60; i++) {
        // The threads start at different offsets into the same twelve keys, so they read, write
        // and trim entries that others are using.
        std::string key = "k" + std::to_string((i + t) % 12);
        ns::Data value(static_cast<std::size_t>(32 + (i % 3) * 40), static_cast<std::uint8_t>(i));
        if (i % 3 == 0) {
          cache->setObject(ns::Value(value), key);
        } else if (cache->objectForKey(key).isNil()) {
          misses++;
        }
        if (i % 20 == 7) cache->trimToCount(6);
      }
    });
  }
  std::promise<void> done;
  // Queued while the threads are at work, so the background trim also competes with them.
  cache->trimToCost(1000, [&] { done.set_value(); });
  for (auto& thread : threads) thread.join();
  auto doneFuture = done.get_future();
  waitForResult(doneFuture);
  // The bound holds only after this last trim. The threads are joined and the queued trim is done
  // by then, so nothing is left that could add entries.
  cache->trimToCount(6);
  EXPECT_LE(cache->totalCount(), 6);
  EXPECT_GE(cache->totalCount(), 0);
}

}  // namespace
