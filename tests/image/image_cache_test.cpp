/*
 * Checks that a two-level image cache stores, costs, finds and removes images in the level the
 * caller names, and that a disk hit refills memory when both levels are searched. The fixture
 * gives each test a new cache in a temporary folder and sets the screen scale to 2, so images made
 * at scale 3 show whether a scale was stored or taken from the screen. Tests write through the
 * cache, then read a level back or ask the level caches for counts and costs. Decoding and
 * encoding may finish later, so those tests poll, while callback tests run the main run loop.
 */
#include <gtest/gtest.h>

#include "image/TQDiskCache.h"
#include "image/TQImage.h"
#include "image/TQImageCache.h"
#include "image/TQMemoryCache.h"
#include "image/UIImage+TQImageCoder.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Screen.h"
#include "tests/image/cache_helpers.h"
#include "tests/image/decoder_apng_builder.h"

namespace {

using cachetest::TempFolder;
using cachetest::waitFor;
using fixtures::Pixels;

// Uses the row stride, so padding at the end of a row counts too. The widening comes first, so the
// multiplication is done in 64 bits.
std::uint64_t pixelBytes(const ui::ImagePtr& image) {
  return std::uint64_t(image->CGImage()->bytesPerRow()) * image->CGImage()->height();
}

class ImageCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::Screen::mainScreen()->setScale(2);
    cache = TQImageCache::initWithPath(dir / "images");
    // A fatal failure in SetUp skips the test body, so the tests use this pointer without checking
    // it again.
    ASSERT_TRUE(cache);
  }
  // The main screen is shared by the whole process, so a scale left set would reach later tests.
  void TearDown() override { ui::Screen::mainScreen()->resetOverrides(); }

  // Declared before the cache because members are destroyed in reverse order: the cache pointer is
  // released before the folder goes.
  TempFolder dir;
  TQImageCache::Ptr cache;
  ns::Data png = fixtures::png(Pixels::filled(7, 5, 10, 20, 30));
};

TEST_F(ImageCacheTest, MemoryLevelIsUnboundedWithTwelveHourAge) {
  EXPECT_EQ(cache->memoryCache()->countLimit(), UINT64_MAX);
  EXPECT_EQ(cache->memoryCache()->costLimit(), UINT64_MAX);
  // In seconds: 12 x 3600.
  EXPECT_DOUBLE_EQ(cache->memoryCache()->ageLimit(), 43200);
  EXPECT_TRUE(cache->memoryCache()->shouldRemoveAllObjectsOnMemoryWarning());
  EXPECT_TRUE(cache->memoryCache()->shouldRemoveAllObjectsWhenEnteringBackground());
  EXPECT_EQ(cache->diskCache()->inlineThreshold(), 20480u);
  EXPECT_FALSE(TQImageCache::initWithPath(""));
}

TEST_F(ImageCacheTest, TwoLevelRoundTripKeepsScaleAndPixelCost) {
  // Scale 3 differs from the screen's 2, so a scale lost on the way to disk would show below.
  auto image = TQImageCoder::TQ_imageByDecoded(TQImage::imageWithData(png, 3));
  ASSERT_TRUE(image && image->CGImage());
  cache->setImage(image, png, "k", TQImageCacheKindAll);

  // A decoded image lands in memory at once, costed by its pixel bytes.
  EXPECT_EQ(cache->getImageForKey("k", TQImageCacheKindMemory), image);
  EXPECT_EQ(cache->memoryCache()->totalCost(), pixelBytes(image));
  EXPECT_EQ(cache->getImageDataForKey("k"), png);

  // Emptying memory alone forces the next lookup down to the disk level.
  cache->memoryCache()->removeAllObjects();
  EXPECT_FALSE(cache->containsImageForKey("k", TQImageCacheKindMemory));
  auto fromDisk = cache->getImageForKey("k");
  ASSERT_TRUE(fromDisk);
  EXPECT_DOUBLE_EQ(fromDisk->scale(), 3);
  EXPECT_TRUE(TQImageCoder::TQ_isDecodedForDisplay(*fromDisk));
  // The far corner of the 7 x 5 bitmap, where a short or shifted decode would show.
  EXPECT_EQ(fromDisk->CGImage()->pixelAt(6, 4), (cg::Bitmap::RGBA{10, 20, 30, 255}));
  // The disk hit refills memory with the same cost rule.
  EXPECT_EQ(cache->getImageForKey("k", TQImageCacheKindMemory), fromDisk);
  EXPECT_EQ(cache->memoryCache()->totalCost(), pixelBytes(fromDisk));

  cache->removeImageForKey("k", TQImageCacheKindDisk);
  EXPECT_TRUE(cache->containsImageForKey("k", TQImageCacheKindMemory));
  EXPECT_FALSE(cache->containsImageForKey("k", TQImageCacheKindDisk));
  cache->removeImageForKey("k");
  EXPECT_FALSE(cache->containsImageForKey("k"));
}

TEST_F(ImageCacheTest, BytesAloneComeBackAtScreenScaleAndDiskOnlyLookupLeavesMemory) {
  cache->setImage(nullptr, png, "bytes", TQImageCacheKindDisk);
  auto image = cache->getImageForKey("bytes", TQImageCacheKindDisk);
  ASSERT_TRUE(image);
  EXPECT_DOUBLE_EQ(image->scale(), 2);
  // A lookup limited to disk leaves memory empty; only a lookup that includes memory refills it.
  EXPECT_EQ(cache->memoryCache()->totalCount(), 0u);

  // Bytes for memory are decoded in the background.
  cache->setImage(nullptr, png, "mem", TQImageCacheKindMemory);
  ASSERT_TRUE(waitFor([&] { return cache->containsImageForKey("mem", TQImageCacheKindMemory); }));
  auto decoded = cache->getImageForKey("mem", TQImageCacheKindMemory);
  EXPECT_DOUBLE_EQ(decoded->scale(), 2);
  EXPECT_EQ(cache->memoryCache()->totalCost(), pixelBytes(decoded));
  EXPECT_FALSE(cache->containsImageForKey("mem", TQImageCacheKindDisk));
}

TEST_F(ImageCacheTest, ImageAloneIsDecodedForMemoryAndEncodedForDisk) {
  // Wrapping the bitmap in a plain image gives one that is not marked as decoded. The assertion
  // confirms this, as the decode step would otherwise go untested.
  auto raw = ui::Image::imageWithCGImage(TQImage::imageWithData(png, 3)->CGImage(), 3);
  ASSERT_FALSE(TQImageCoder::TQ_isDecodedForDisplay(*raw));
  cache->setImage(raw, "img");
  ASSERT_TRUE(waitFor([&] { return cache->containsImageForKey("img", TQImageCacheKindMemory); }));
  // The two levels are waited for separately, since an entry in memory does not prove that the
  // disk write is done.
  ASSERT_TRUE(waitFor([&] { return cache->containsImageForKey("img", TQImageCacheKindDisk); }));
  auto inMemory = cache->getImageForKey("img", TQImageCacheKindMemory);
  // Memory holds a new decoded object rather than the caller's pointer.
  EXPECT_NE(inMemory, raw);
  EXPECT_TRUE(TQImageCoder::TQ_isDecodedForDisplay(*inMemory));
  EXPECT_EQ(cache->memoryCache()->totalCost(), pixelBytes(raw));
  auto fromDisk = cache->getImageForKey("img", TQImageCacheKindDisk);
  ASSERT_TRUE(fromDisk);
  EXPECT_DOUBLE_EQ(fromDisk->scale(), 3);
  EXPECT_EQ(fromDisk->CGImage()->pixelAt(0, 0), (cg::Bitmap::RGBA{10, 20, 30, 255}));
}

TEST_F(ImageCacheTest, IgnoresMissingKeyOrContent) {
  auto image = TQImage::imageWithData(png, 1);
  cache->setImage(image, png, "", TQImageCacheKindAll);
  cache->setImage(nullptr, ns::Data{}, "empty", TQImageCacheKindAll);
  cache->setImage(nullptr, std::nullopt, "none", TQImageCacheKindAll);
  // Work queued on the main loop gets its turn before the counts are read, so an entry added from
  // there would be noticed.
  ns::RunLoop::main()->runUntilIdle();
  EXPECT_EQ(cache->memoryCache()->totalCount(), 0u);
  EXPECT_EQ(cache->diskCache()->totalCount(), 0);
  EXPECT_FALSE(cache->getImageForKey(""));
  EXPECT_FALSE(cache->getImageForKey("none"));
  EXPECT_FALSE(cache->getImageDataForKey("none"));

  // Bytes that do not decode are kept on disk but give no image.
  cache->setImage(nullptr, ns::Data(40, 0x5a), "junk", TQImageCacheKindDisk);
  EXPECT_TRUE(cache->getImageDataForKey("junk"));
  EXPECT_FALSE(cache->getImageForKey("junk"));
}

TEST_F(ImageCacheTest, AsyncLookupsAnswerOnMainWithTheLevel) {
  auto image = TQImageCoder::TQ_imageByDecoded(TQImage::imageWithData(png, 3));
  cache->setImage(image, png, "k", TQImageCacheKindAll);
  cache->setImage(nullptr, png, "diskOnly", TQImageCacheKindDisk);

  struct Case {
    std::string key;
    TQImageCacheKind expected;
  };
  for (const Case& c : {Case{"k", TQImageCacheKindMemory}, Case{"diskOnly", TQImageCacheKindDisk},
                        Case{"missing", TQImageCacheKindNone}}) {
    SCOPED_TRACE(c.key);
    bool done = false, onMain = false;
    ui::ImagePtr got;
    unsigned kind = 99;
    cache->getImageForKey(c.key, TQImageCacheKindAll, [&](const ui::ImagePtr& i, TQImageCacheKind k) {
      got = i;
      kind = k;
      onMain = ns::isMainThread();
      done = true;
    });
    // The callback arrives through the main loop, so the loop has to run here; a plain blocking
    // wait would hold it back until the timeout.
    ASSERT_TRUE(ns::RunLoop::main()->runUntil([&] { return done; }, std::chrono::seconds(10)));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(kind, unsigned(c.expected));
    EXPECT_EQ(bool(got), c.expected != TQImageCacheKindNone);
  }
  // The disk hit was put in memory, costed by its pixels.
  auto refilled = cache->getImageForKey("diskOnly", TQImageCacheKindMemory);
  ASSERT_TRUE(refilled);
  // The total is the sum of two entries, "k" and the refilled "diskOnly"; the missing key must add
  // nothing.
  EXPECT_EQ(cache->memoryCache()->totalCost(), pixelBytes(image) + pixelBytes(refilled));

  bool done = false;
  std::optional<ns::Data> data;
  cache->getImageDataForKey("k", [&](const std::optional<ns::Data>& d) {
    data = d;
    EXPECT_TRUE(ns::isMainThread());
    done = true;
  });
  ASSERT_TRUE(ns::RunLoop::main()->runUntil([&] { return done; }, std::chrono::seconds(10)));
  // An empty optional never equals a value, so this also proves that data was delivered.
  EXPECT_EQ(data, png);
}

TEST_F(ImageCacheTest, FirstFrameOnlyWhenAnimationIsNotAllowed) {
  ns::Data gif = fixtures::gif(4, 4, {fixtures::solidGifFrame(0, 0, 4, 4, 0, 5), fixtures::solidGifFrame(0, 0, 4, 4, 1, 5)});
  cache->setImage(nullptr, gif, "gif", TQImageCacheKindDisk);
  auto animated = std::dynamic_pointer_cast<TQImage>(cache->getImageForKey("gif", TQImageCacheKindDisk));
  ASSERT_TRUE(animated);
  EXPECT_EQ(animated->animatedImageFrameCount(), 2u);

  // The setting acts when stored bytes are turned into an image, so the same entry now gives a
  // still. Both lookups name only the disk level, which keeps an animated object in memory from
  // answering the second one.
  cache->setAllowAnimatedImage(false);
  auto still = cache->getImageForKey("gif", TQImageCacheKindDisk);
  ASSERT_TRUE(still && still->CGImage());
  EXPECT_FALSE(std::dynamic_pointer_cast<TQImage>(still));
  EXPECT_DOUBLE_EQ(still->scale(), 2);
}

TEST(ImageCacheCostTest, ImagesWithoutPixelsCostOne) {
  // Without a bitmap there are no bytes to count. The cost is then 1 rather than 0, so such an
  // entry still adds to the total.
  EXPECT_EQ(TQImageCache::imageCost(nullptr), 1u);
  EXPECT_EQ(TQImageCache::imageCost(std::make_shared<ui::Image>(cg::Size{4, 4}, 1)), 1u);
}

}  // namespace
