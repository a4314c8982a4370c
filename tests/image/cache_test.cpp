/*
 * Exercises a cache made of a memory part and a disk part: creation by name or path, then writes,
 * reads and removals that must reach both. The tests empty the memory part alone to force an
 * answer from disk, then check that the read put the object back in memory. The fixture installs
 * its own current home folder and clock, and must undo both afterwards.
 */
#include "image/TQCache.h"

#include <gtest/gtest.h>

#include <future>

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "tests/image/cache_helpers.h"

namespace {

using cachetest::TempFolder;
using namespace std::chrono_literals;

class CacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_ = ns::ManualClock::install();
    ns::AppHome::setCurrent(std::make_shared<ns::AppHome>(home_.path()));
  }
  void TearDown() override {
    // Runs before home_ is destroyed, so no current home is left naming a deleted folder.
    ns::AppHome::setCurrent(nullptr);
    ns::Clock::setCurrent(nullptr);
  }

  TempFolder home_;
  std::shared_ptr<ns::ManualClock> clock_;
};

TEST_F(CacheTest, CreationByNameOrPath) {
  ns::LogCapture log;
  EXPECT_EQ(TQCache::init(), nullptr);
  EXPECT_TRUE(log.contains("Use \"initWithName\" or \"initWithPath\" to create TQCache instance."));
  // A name becomes one folder under caches(), so empty names, separators and parent steps are
  // refused.
  for (const char* bad : {"", "a/b", "..", "../up"}) EXPECT_EQ(TQCache::cacheWithName(bad), nullptr) << bad;
  EXPECT_EQ(TQCache::cacheWithPath(""), nullptr);

  auto cache = TQCache::cacheWithName("avatars");
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(cache->name(), "avatars");
  EXPECT_EQ(cache->memoryCache()->name(), "avatars");
  EXPECT_EQ(cache->diskCache()->path(), ns::AppHome::current()->caches() + "/avatars");
  std::string text = cache->description();
  EXPECT_EQ(text.rfind("<TQCache: 0x", 0), 0u);
  // The tail is 11 characters: the opening "> (" is 3, avatars 7 and the closing bracket 1.
  EXPECT_EQ(text.substr(text.size() - 11), "> (avatars)");
}

TEST_F(CacheTest, DiskHitsArePromotedToMemory) {
  auto cache = TQCache::cacheWithPath(home_.path() + "/pair");
  ASSERT_NE(cache, nullptr);
  cache->setObject(ns::Value("v"), "k");
  EXPECT_TRUE(cache->memoryCache()->containsObjectForKey("k"));
  EXPECT_TRUE(cache->diskCache()->containsObjectForKey("k"));

  cache->memoryCache()->removeAllObjects();
  EXPECT_TRUE(cache->containsObjectForKey("k"));
  EXPECT_EQ(cache->objectForKey("k"), ns::Value("v"));
  EXPECT_TRUE(cache->memoryCache()->containsObjectForKey("k"));

  // The block form promotes too, and a memory hit answers on a global queue.
  cache->memoryCache()->removeAllObjects();
  std::promise<ns::Value> fromDisk;
  cache->objectForKey("k", [&](const std::string&, const ns::Value& object) { fromDisk.set_value(object); });
  // Taking the future after the call works even if the block has already run, since the promise
  // keeps the value.
  auto diskFuture = fromDisk.get_future();
  ASSERT_EQ(diskFuture.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(diskFuture.get(), ns::Value("v"));
  EXPECT_TRUE(cache->memoryCache()->containsObjectForKey("k"));
  std::promise<bool> contains;
  // The promotion checked above makes this a memory hit.
  cache->containsObjectForKey("k", [&](const std::string&, bool found) { contains.set_value(found); });
  auto containsFuture = contains.get_future();
  ASSERT_EQ(containsFuture.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(containsFuture.get());

  cache->removeObjectForKey("k");
  // A copy left in either part would fail this, so the removal has to reach both.
  EXPECT_FALSE(cache->containsObjectForKey("k"));
  cache->setObject(ns::Value(1), "a");
  cache->removeAllObjects();
  EXPECT_FALSE(cache->containsObjectForKey("a"));
  EXPECT_EQ(cache->diskCache()->totalCount(), 0);
}

}  // namespace
