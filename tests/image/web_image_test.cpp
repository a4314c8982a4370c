/*
 * Follows a web image from request to report: the manager makes an operation that asks the memory
 * level, the disk level and then the fake server, decodes the answer, stores it and reports.
 * Reports land in a recorder from the loader's thread while the test runs the main loop until a
 * final one is there. Where a test claims that something does not happen, it first drains the
 * loader's thread or settles all loads. Paced replies stop a download at a known byte, so that a
 * cancel, an expiry or a partial image falls in the middle of it. The progressive tests add a
 * manual clock.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "image/TQImage.h"
#include "image/TQImageCache.h"
#include "image/TQMemoryCache.h"
#include "image/TQWebImageManager.h"
#include "image/TQWebImageOperation.h"
#include "image/UIImageView+TQWebCache.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/UrlCache.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Screen.h"
#include "testing/FakeImageServer.h"
#include "tests/image/cache_helpers.h"
#include "tests/image/decoder_apng_builder.h"
#include "tests/image/web_image_helpers.h"

namespace {

using namespace std::chrono_literals;
using cachetest::TempFolder;
using cachetest::waitFor;
using fixtures::Pixels;
using webimagetest::drainNetworkThread;
using webimagetest::noise;
using webimagetest::Recorder;
using webimagetest::settleLoads;

class WebImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::Screen::mainScreen()->setScale(1);
    cache = TQImageCache::initWithPath(dir / "images");
    ASSERT_TRUE(cache);
    manager = TQWebImageManager::initWithCache(cache, ns::OperationQueue::create());
    server.addImage("/a.png", png);
    server.addImage("/b.png", png2);
  }
  void TearDown() override {
    server.releaseAll();
    ui::Screen::mainScreen()->resetOverrides();
  }
  // For example "/missing" becomes "/missing-" followed by the test's name, so a failure
  // remembered here cannot answer for another test.
  std::string unique(const std::string& path) {
    // The failed-URL set lives for the process: every test uses its own paths.
    return path + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }

  TempFolder dir;
  TQImageCache::Ptr cache;
  TQWebImageManager::Ptr manager;
  testkit::FakeImageServer server;
  ns::Data png = fixtures::png(Pixels::filled(6, 4, 200, 10, 10));
  ns::Data png2 = fixtures::png(Pixels::filled(3, 5, 10, 200, 10));
};

TEST_F(WebImageTest, SetterShowsPlaceholderThenImageAndAMemoryHitAtOnce) {
  auto view = std::make_shared<ui::ImageView>();
  auto placeholder = ui::Image::imageWithColor(ui::Color::redColor(), {1, 1});
  Recorder first;
  TQWebImage::TQ_setImageWithURL(view, server.url("/a.png"), placeholder, 0, manager, nullptr,
                                 nullptr, first.completion());
  // Already there before the main loop has run, so the placeholder is set inside the call.
  EXPECT_EQ(view->image(), placeholder);
  EXPECT_EQ(TQWebImage::TQ_imageURL(view)->absoluteString(), server.url("/a.png"));
  ASSERT_TRUE(first.waitFinal());
  auto r = first.all().back();
  EXPECT_EQ(r.source, TQImageSourceRemote);
  EXPECT_EQ(r.stage, TQImageLoadStageFinished);
  ASSERT_TRUE(r.image);
  EXPECT_EQ(view->image(), r.image);
  EXPECT_EQ(r.image->size(), (cg::Size{6, 4}));

  // The result is in the memory level now: a second view gets it inside the call, without a
  // request.
  ASSERT_TRUE(waitFor(
      [&] { return cache->containsImageForKey(server.url("/a.png"), TQImageCacheKindMemory); }));
  auto other = std::make_shared<ui::ImageView>();
  Recorder second;
  TQWebImage::TQ_setImageWithURL(other, server.url("/a.png"), placeholder, 0, manager, nullptr,
                                 nullptr, second.completion());
  // Checked without running the loop first: the report must come inside the setter. A request made
  // directly to the manager reports TQImageSourceMemoryCache instead, as a later test shows.
  ASSERT_EQ(second.all().size(), 1u);
  EXPECT_EQ(second.all()[0].source, TQImageSourceMemoryCacheFast);
  EXPECT_EQ(other->image(), second.all()[0].image);
  EXPECT_EQ(server.requestCount("/a.png"), 1u);
}

TEST_F(WebImageTest, NilURLShowsPlaceholderAndReportsNothing) {
  auto view = std::make_shared<ui::ImageView>();
  auto placeholder = ui::Image::imageWithColor(ui::Color::redColor(), {1, 1});
  bool called = false;
  // Text that gives no URL is treated like a null one: placeholder, no load, no report.
  TQWebImage::TQ_setImageWithURL(view, "not a url", placeholder, 0, manager, nullptr, nullptr,
                                 [&](auto&&...) { called = true; });
  EXPECT_EQ(view->image(), placeholder);
  TQWebImage::TQ_setImageWithURL(view, nullptr, placeholder, TQImageLoadNoPlaceholder, manager,
                                 nullptr, nullptr, [&](auto&&...) { called = true; });
  // A report that must not come can only be ruled out once everything queued has run.
  ASSERT_TRUE(settleLoads(*manager));
  EXPECT_FALSE(called);
  EXPECT_EQ(view->image(), placeholder);
}

TEST_F(WebImageTest, ALaterURLOnTheSameViewReportsTheEarlierLoadAsCancelled) {
  ns::Data slow = fixtures::png(noise(40, 40));
  server.addPacedImage("/slow.png", slow, slow.size() / 2, true, "image/png");
  auto view = std::make_shared<ui::ImageView>();
  Recorder first, second;
  TQWebImage::TQ_setImageWithURL(view, server.url("/slow.png"), nullptr, 0, manager, nullptr,
                                 nullptr, first.completion());
  // The first request has to be at the server before the view is reused; otherwise the load might
  // be cancelled before it starts, which another test covers.
  ASSERT_TRUE(server.waitForRequests("/slow.png", 1));
  TQWebImage::TQ_setImageWithURL(view, server.url("/b.png"), nullptr, 0, manager, nullptr, nullptr,
                                 second.completion());
  ASSERT_TRUE(second.waitFinal());
  // The held bytes of the first load go out after the second image is shown and must not replace
  // it.
  server.releaseAll();
  ASSERT_TRUE(first.waitFinal());
  ASSERT_TRUE(settleLoads(*manager));
  auto reports = first.all();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].stage, TQImageLoadStageCancelled);
  EXPECT_FALSE(reports[0].image);
  EXPECT_EQ(view->image(), second.all().back().image);
  EXPECT_EQ(view->image()->size(), (cg::Size{3, 5}));
}

TEST_F(WebImageTest, DiskHitAfterARestartAndMemoryHitWithoutConnection) {
  const std::string url = server.url("/a.png");
  Recorder load;
  manager->requestImageWithURL(ns::Url::URLWithString(url), 0, nullptr, nullptr, load.completion());
  ASSERT_TRUE(load.waitFinal());
  // The disk write may end after the report, so it is awaited before the restart.
  ASSERT_TRUE(waitFor([&] { return cache->containsImageForKey(url, TQImageCacheKindDisk); }));

  Recorder memory;
  manager->requestImageWithURL(ns::Url::URLWithString(url), 0, nullptr, nullptr,
                               memory.completion());
  ASSERT_TRUE(memory.waitFinal());
  EXPECT_EQ(memory.all().back().source, TQImageSourceMemoryCache);

  // A new process: a fresh cache over the same folder.
  manager.reset();
  cache.reset();
  auto again = TQImageCache::initWithPath(dir / "images");
  // With the memory level emptied only the files can answer, so the source reported below must be
  // the disk.
  again->memoryCache()->removeAllObjects();
  auto restarted = TQWebImageManager::initWithCache(again, nullptr);
  Recorder disk;
  // Without a queue only the caller keeps the operation alive.
  auto op = restarted->requestImageWithURL(ns::Url::URLWithString(url), 0, nullptr, nullptr,
                                           disk.completion());
  ASSERT_TRUE(disk.waitFinal());
  auto r = disk.all().back();
  EXPECT_EQ(r.source, TQImageSourceDiskCache);
  ASSERT_TRUE(r.image);
  EXPECT_EQ(r.image->size(), (cg::Size{6, 4}));
  // A disk hit also fills the memory level.
  EXPECT_TRUE(again->containsImageForKey(url, TQImageCacheKindMemory));
  EXPECT_EQ(server.requestCount("/a.png"), 1u);
}

TEST_F(WebImageTest, CacheOptionsDecideWhichLevelsAreAskedAndFilled) {
  // fetched says whether the server is asked although the disk holds the file (for the last case
  // it does not); storedIn names the levels expected to hold the image afterwards.
  struct Case {
    TQImageLoadOptions options;
    bool fetched;
    unsigned storedIn;
  } cases[] = {
      {0, false, TQImageCacheKindAll},
      {TQImageLoadSkipCacheLookup, true, TQImageCacheKindAll},
      {TQImageLoadUseSystemURLCache, true, TQImageCacheKindAll},
      {TQImageLoadMemoryCacheOnly, true, TQImageCacheKindMemory},
  };
  // Only loads that ask for the system URL cache leave their answer in it.
  auto previousSystemCache = ns::UrlCache::sharedURLCache();
  // Fresh and empty, so a response found in it was left by one of these loads.
  auto systemCache = std::make_shared<ns::UrlCache>(4 << 20, 0, std::nullopt);
  ns::UrlCache::setSharedURLCache(systemCache);
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    std::string path = "/opt" + std::to_string(i++) + ".png";
    server.addImage(path, png);
    std::string url = server.url(path);
    // Seeded on disk only: a lookup finds it there.
    cache->setImage(nullptr, png, url, TQImageCacheKindDisk);
    // The final check wants this case's disk level empty, so the seed itself must not stay there.
    if (c.options == TQImageLoadMemoryCacheOnly)
      cache->removeImageForKey(url, TQImageCacheKindDisk);
    Recorder r;
    manager->requestImageWithURL(ns::Url::URLWithString(url), c.options, nullptr, nullptr,
                                 r.completion());
    ASSERT_TRUE(r.waitFinal());
    EXPECT_EQ(server.requestCount(path), c.fetched ? 1u : 0u);
    EXPECT_EQ(r.all().back().source, c.fetched ? TQImageSourceRemote : TQImageSourceDiskCache);
    EXPECT_EQ(systemCache->cachedResponseForRequest(ns::UrlRequest::requestWithURL(url)) != nullptr,
              c.options == TQImageLoadUseSystemURLCache);
    ASSERT_TRUE(waitFor([&] { return cache->containsImageForKey(url, TQImageCacheKindMemory); }));
    if (!(c.storedIn & TQImageCacheKindDisk)) {
      // Absence proves something only when all pending writes have finished.
      ASSERT_TRUE(settleLoads(*manager));
      EXPECT_FALSE(cache->containsImageForKey(url, TQImageCacheKindDisk));
    }
  }
  ns::UrlCache::setSharedURLCache(previousSystemCache);
}

TEST_F(WebImageTest, RememberedFailuresAreNotFetchedAgainButTransientOnesAre) {
  // code is what a load that reaches the server reports; remembered says whether the second try is
  // refused without asking.
  struct Case {
    std::string path;
    int status;  // 0: the connection breaks in the middle of the body
    long code;
    bool remembered;
  } cases[] = {
      {unique("/missing"), 404, 404, true},
      {unique("/unchanged"), 304, 304, true},
      {unique("/broken"), 0, -1005, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    if (c.status) {
      server.addStatus(c.path, c.status);
    } else {
      testkit::Reply reply;
      reply.body = std::string(4000, 'x');
      // The length of 4000 is announced but the connection ends halfway, a failure of the moment
      // and not of the URL.
      reply.close = testkit::Reply::Close::MidBody;
      server.server().route("GET", c.path, reply);
    }
    auto url = ns::Url::URLWithString(server.url(c.path));
    Recorder first;
    manager->requestImageWithURL(url, TQImageLoadRememberFailedURLs, nullptr, nullptr,
                                 first.completion());
    ASSERT_TRUE(first.waitFinal());
    ASSERT_TRUE(first.all().back().error);
    EXPECT_EQ(first.all().back().error->code(), c.code);
    EXPECT_EQ(first.all().back().source, TQImageSourceNone);

    Recorder second;
    manager->requestImageWithURL(url, TQImageLoadRememberFailedURLs, nullptr, nullptr,
                                 second.completion());
    ASSERT_TRUE(second.waitFinal());
    auto error = second.all().back().error;
    ASSERT_TRUE(error);
    if (c.remembered) {
      EXPECT_EQ(error->code(), -1100);
      EXPECT_EQ(error->localizedDescription(), "Failed to load URL, blacklisted.");
      // Still 1: the refusal came from the remembered set, so the -1100 stands in place of the
      // server's own code.
      EXPECT_EQ(server.requestCount(c.path), 1u);
    } else {
      EXPECT_EQ(error->code(), c.code);
      EXPECT_EQ(server.requestCount(c.path), 2u);
    }
  }
  // Without the option a failed URL is asked again.
  auto url = ns::Url::URLWithString(server.url(cases[0].path));
  Recorder third;
  manager->requestImageWithURL(url, 0, nullptr, nullptr, third.completion());
  ASSERT_TRUE(third.waitFinal());
  EXPECT_EQ(third.all().back().error->code(), 404);
  // The first and third loads make two; the second never reached the server. The URL is still
  // remembered, but the set counts only when the option is given.
  EXPECT_EQ(server.requestCount(cases[0].path), 2u);
}

TEST_F(WebImageTest, UndecodableBytesFailWithSourceNetwork) {
  testkit::Reply reply = testkit::Reply::text(std::string(100, 'z'), "image/png");
  server.server().route("GET", "/garbage.png", reply);
  Recorder r;
  manager->requestImageWithURL(ns::Url::URLWithString(server.url("/garbage.png")), 0, nullptr,
                               nullptr, r.completion());
  ASSERT_TRUE(r.waitFinal());
  auto last = r.all().back();
  EXPECT_FALSE(last.image);
  // The transfer itself succeeded, so the source stays remote; the loads that fail in transit or
  // by status report none.
  EXPECT_EQ(last.source, TQImageSourceRemote);
  ASSERT_TRUE(last.error);
  EXPECT_EQ(last.error->domain(), "com.quillon.image");
  EXPECT_EQ(last.error->code(), -1);
  EXPECT_EQ(last.error->localizedDescription(), "Web image decode fail.");
}

// A reply larger than the loader takes fails with -1103: at its headers when it announces the
// size (default limit), as soon as the bytes received in all grow past the limit when it does not
// (a lowered limit). The limit is on the whole body, not on each delivery.
TEST_F(WebImageTest, RepliesLargerThanTheLimitFailInsteadOfGrowing) {
  // 67,108,864 bytes; the two parts below lean on this default, one to exceed it and one to
  // restore it.
  ASSERT_EQ(TQWebImageOperation::maxResponseBytes(), std::uint64_t(64) << 20);
  auto expectTooLarge = [](Recorder& r) {
    ASSERT_TRUE(r.waitFinal());
    // A second report still on its way gets its chance to arrive here, which makes the count of
    // exactly one a real check.
    drainNetworkThread();
    ASSERT_EQ(r.finals(), 1u);
    auto last = r.all().back();
    EXPECT_FALSE(last.image);
    EXPECT_EQ(last.source, TQImageSourceNone);
    EXPECT_EQ(last.stage, TQImageLoadStageFinished);
    ASSERT_TRUE(last.error);
    EXPECT_EQ(last.error->domain(), ns::URLErrorDomain);
    EXPECT_EQ(last.error->code(), -1103);
  };
  {
    testkit::Reply huge;
    // One byte over the limit, so the announced length alone must end the load.
    huge.body = std::string((std::size_t(64) << 20) + 1, 'x');
    huge.close = testkit::Reply::Close::MidBody;  // announced whole, half of it ever sent
    huge.header("Content-Type", "image/png");
    server.server().route("GET", "/huge.png", std::move(huge));
    Recorder r;
    manager->requestImageWithURL(ns::Url::URLWithString(server.url("/huge.png")), 0,
                                 r.progressBlock(), nullptr, r.completion());
    expectTooLarge(r);
    EXPECT_EQ(r.received(), 0);  // not a byte was collected
  }
  // No length to go by, and two pieces each well under the limit: the second goes out only once
  // the first has been received, so the loader sees them as two deliveries.
  const ns::Data picture = fixtures::png(noise(40, 40));
  // Just over half, so there are two pieces: 1001 bytes would split into 501 and 500, each below
  // either limit.
  const std::size_t piece = picture.size() / 2 + 1;
  server.addPacedImage("/streamed.png", picture, piece, false, "image/png");
  // The limit is static and would leak into later tests; the destructor puts it back even when an
  // assertion leaves the test early.
  struct Restore {
    ~Restore() { TQWebImageOperation::setMaxResponseBytes(std::uint64_t(64) << 20); }
  } restore;
  struct Case {
    std::uint64_t limit;
    bool tooLarge;
  };
  // Both sides of the edge: a limit one byte too small fails, a limit equal to the body's size
  // passes.
  for (const Case& c : {Case{picture.size() - 1, true}, Case{picture.size(), false}}) {
    SCOPED_TRACE(c.limit);
    TQWebImageOperation::setMaxResponseBytes(c.limit);
    Recorder r;
    // The lookup is skipped so that each round downloads, whatever an earlier one stored.
    manager->requestImageWithURL(ns::Url::URLWithString(server.url("/streamed.png")),
                                 TQImageLoadSkipCacheLookup, r.progressBlock(), nullptr,
                                 r.completion());
    // Stops at a final report too, so a load that fails too early is caught by the next check at
    // once and not after 60 s.
    ASSERT_TRUE(ns::RunLoop::main()->runUntil(
        [&] { return r.received() >= std::int64_t(piece) || r.finals() > 0; }, 60s));
    EXPECT_EQ(r.finals(), 0u);  // the first piece alone is within the limit
    server.releaseChunks(1);
    if (c.tooLarge) {
      expectTooLarge(r);
      // Progress does not reach the full size: the delivery that crosses the limit ends the load
      // instead of being collected.
      EXPECT_LT(std::uint64_t(r.received()), picture.size());
    } else {
      ASSERT_TRUE(r.waitFinal());
      EXPECT_TRUE(r.all().back().image);
    }
  }
}

TEST_F(WebImageTest, StillGifLosesItsBytesAnimatedGifAndTransformedImagesAsExpected) {
  auto still = fixtures::gif(2, 2, {fixtures::solidGifFrame(0, 0, 2, 2, 0)});
  auto animated = fixtures::gif(
      2, 2, {fixtures::solidGifFrame(0, 0, 2, 2, 0), fixtures::solidGifFrame(0, 0, 2, 2, 1)}, 0);
  // keepsBytes tells whether the cached data equals the download. A one-frame GIF and a
  // transformed image are stored as different bytes; an animated GIF and a plain PNG are kept byte
  // for byte.
  struct Case {
    std::string path;
    ns::Data bytes;
    bool transform;
    bool keepsBytes;
  } cases[] = {
      {"/still.gif", still, false, false},
      {"/animated.gif", animated, false, true},
      {"/plain.png", png, false, true},
      {"/transformed.png", png, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Each path gets the GIF type, the PNG ones too, so the outcomes cannot come from the header.
    server.addImage(c.path, c.bytes, "image/gif");
    std::string url = server.url(c.path);
    TQImageLoadTransform transform;
    if (c.transform) {
      // Ignores its input and returns the 3 x 5 picture, so bytes equal to the original would mean
      // the transform's result was not what got stored.
      transform = [this](const ui::ImagePtr&, const ns::Url&) -> ui::ImagePtr {
        return TQImage::imageWithData(png2, 1);
      };
    }
    Recorder r;
    manager->requestImageWithURL(ns::Url::URLWithString(url), 0, nullptr, transform,
                                 r.completion());
    ASSERT_TRUE(r.waitFinal());
    ASSERT_TRUE(r.all().back().image);
    ASSERT_TRUE(waitFor([&] { return cache->getImageDataForKey(url).has_value(); }));
    EXPECT_EQ(*cache->getImageDataForKey(url) == c.bytes, c.keepsBytes);
  }
}

TEST_F(WebImageTest, CancelBeforeStartGivesOneCancelledReportWhenStarted) {
  Recorder r;
  // Built without a manager or queue, so it starts only when the test says so.
  auto op = TQWebImageOperation::initWithRequest(
      ns::UrlRequest(ns::Url::URLWithString(server.url("/a.png"))), 0, cache, std::nullopt, nullptr,
      nullptr, r.completion());
  ASSERT_TRUE(op);
  EXPECT_EQ(op->cacheKey(), server.url("/a.png"));
  op->cancel();
  // A cancel before the start only marks the operation; it turns finished once it has been
  // started.
  EXPECT_FALSE(op->isFinished());
  op->start();
  EXPECT_TRUE(op->isFinished());
  ASSERT_TRUE(r.waitFinal());
  drainNetworkThread();
  ASSERT_EQ(r.all().size(), 1u);
  EXPECT_EQ(r.all()[0].stage, TQImageLoadStageCancelled);
  EXPECT_EQ(server.requestCount("/a.png"), 0u);
  // A request without a URL gives no operation.
  EXPECT_FALSE(TQWebImageOperation::initWithRequest(ns::UrlRequest(), 0, cache, std::nullopt,
                                                    nullptr, nullptr, nullptr));
}

TEST_F(WebImageTest, CancelDuringDownloadEndsWithOneCancelledReport) {
  ns::Data slow = fixtures::png(noise(40, 40));
  // A third goes out at first, so the cancel below falls in the middle of the body.
  server.addPacedImage("/paced.png", slow, slow.size() / 3, true, "image/png");
  Recorder r;
  auto op = manager->requestImageWithURL(ns::Url::URLWithString(server.url("/paced.png")), 0,
                                         r.progressBlock(), nullptr, r.completion());
  ASSERT_TRUE(ns::RunLoop::main()->runUntil([&] { return r.received() > 0; }, 10s));
  op->cancel();
  server.releaseAll();
  ASSERT_TRUE(r.waitFinal());
  // The rest of the body was released after the cancel; settling gives it the chance to cause a
  // second report.
  ASSERT_TRUE(settleLoads(*manager));
  ASSERT_EQ(r.all().size(), 1u);
  EXPECT_EQ(r.all()[0].stage, TQImageLoadStageCancelled);
  EXPECT_TRUE(op->isFinished());
  // Progress began with the expected length.
  std::lock_guard guard(r.lock);
  // Reported before any byte: 0 received out of the announced length.
  EXPECT_EQ(r.progress.front(),
            (std::pair<std::int64_t, std::int64_t>{0, std::int64_t(slow.size())}));
}

TEST_F(WebImageTest, BackgroundTaskIsHeldWhileLoadingAndItsExpiryCancels) {
  auto app = ui::Application::sharedApplication();
  ns::Data slow = fixtures::png(noise(40, 40));
  server.addPacedImage("/bg.png", slow, slow.size() / 2, true, "image/png");
  // The application is shared, so tasks are counted from where they stand.
  std::size_t before = app->backgroundTaskCount();
  Recorder expired;
  auto op = manager->requestImageWithURL(ns::Url::URLWithString(server.url("/bg.png")),
                                         TQImageLoadKeepRunningInBackground, nullptr, nullptr,
                                         expired.completion());
  ASSERT_TRUE(server.waitForRequests("/bg.png", 1));
  EXPECT_EQ(app->backgroundTaskCount(), before + 1);
  app->expireBackgroundTasks();
  // Expiry finishes the operation inside the call: no loop has run in between.
  EXPECT_TRUE(op->isFinished());
  EXPECT_TRUE(op->isCancelled());
  ASSERT_TRUE(expired.waitFinal());
  EXPECT_EQ(expired.all().back().stage, TQImageLoadStageCancelled);
  EXPECT_EQ(app->backgroundTaskCount(), before);

  // A load that finishes gives its task back.
  Recorder done;
  manager->requestImageWithURL(ns::Url::URLWithString(server.url("/a.png")),
                               TQImageLoadKeepRunningInBackground, nullptr, nullptr,
                               done.completion());
  ASSERT_TRUE(done.waitFinal());
  // The task may be given back shortly after the report, so the count is polled.
  ASSERT_TRUE(waitFor([&] { return app->backgroundTaskCount() == before; }));
}

// Puts WebImageTest on a manual clock, which the throttle on partial images and the delayed
// activity indicator both follow.
class ProgressiveTest : public WebImageTest {
 protected:
  void SetUp() override {
    // Installed before the base set-up so that the cache and manager are created under it;
    // tear-down runs the other way round.
    clock = ns::ManualClock::install();
    // Ten seconds is far beyond the 0.2 s between partial images, so a last-shown time of zero
    // would count as long past.
    clock->advance(10s);
    WebImageTest::SetUp();
  }
  void TearDown() override {
    WebImageTest::TearDown();
    ns::Clock::setCurrent(nullptr);
  }
  std::shared_ptr<ns::ManualClock> clock;
};

TEST_F(ProgressiveTest, ThrottledProgressiveJpegGivesPartialImagesBeforeTheFinalOne) {
  ns::Data jpeg = fixtures::jpeg(noise(64, 64), 90, true);
  // Rounded up, so the body makes at most five pieces: 5000 bytes give four of 1001 and one of
  // 996.
  const std::size_t piece = jpeg.size() / 5 + 1;
  server.addPacedImage("/p.jpg", jpeg, piece, true);
  Recorder r;
  manager->requestImageWithURL(ns::Url::URLWithString(server.url("/p.jpg")), TQImageLoadShowPartial,
                               r.progressBlock(), nullptr, r.completion());
  // Waits until that many pieces are counted in, capped at the file size since the last is
  // shorter, then drains the loader's thread. Progress comes before the partial decode of a
  // delivery, so without the drain the number of reports could still change.
  auto arrived = [&](std::size_t pieces) {
    bool ok = ns::RunLoop::main()->runUntil(
        [&] { return r.received() >= std::int64_t(std::min(jpeg.size(), pieces * piece)); }, 10s);
    drainNetworkThread();
    return ok;
  };
  ASSERT_TRUE(arrived(1));
  EXPECT_EQ(r.all().size(), 1u);  // the first piece already shows
  server.releaseChunks(1);
  ASSERT_TRUE(arrived(2));
  EXPECT_EQ(r.all().size(), 1u);  // within 0.2 s of the last one: held back
  // 250 ms is past the 0.2 s gap, so the third piece may show.
  clock->advance(250ms);
  server.releaseChunks(1);
  ASSERT_TRUE(arrived(3));
  EXPECT_EQ(r.all().size(), 2u);
  server.releaseAll();
  ASSERT_TRUE(r.waitFinal());
  auto reports = r.all();
  // The remaining pieces arrive with the clock standing still since the second partial image, so
  // they add none: two partial and one final.
  ASSERT_EQ(reports.size(), 3u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(reports[i].stage, TQImageLoadStageProgress);
    EXPECT_EQ(reports[i].source, TQImageSourceRemote);
    ASSERT_TRUE(reports[i].image);
    EXPECT_EQ(reports[i].image->size(), (cg::Size{64, 64}));
  }
  EXPECT_EQ(reports[2].stage, TQImageLoadStageFinished);
  ASSERT_TRUE(reports[2].image);
}

TEST_F(ProgressiveTest, BlurredPartialImagesOnlyForProgressiveJpeg) {
  struct Case {
    std::string path;
    bool progressive;
  } cases[] = {{"/blur-progressive.jpg", true}, {"/blur-baseline.jpg", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ns::Data jpeg = fixtures::jpeg(noise(64, 64), 90, c.progressive);
    const std::size_t piece = jpeg.size() / 4 + 1;
    server.addPacedImage(c.path, jpeg, piece, true);
    Recorder r;
    manager->requestImageWithURL(ns::Url::URLWithString(server.url(c.path)),
                                 TQImageLoadShowPartialBlurred, r.progressBlock(), nullptr,
                                 r.completion());
    for (std::size_t pieces = 1; pieces < 4; ++pieces) {
      ASSERT_TRUE(ns::RunLoop::main()->runUntil(
          [&] { return r.received() >= std::int64_t(pieces * piece); }, 10s));
      drainNetworkThread();
      // More than the throttle needs between two pieces, so a baseline file without partial images
      // cannot be blamed on timing.
      clock->advance(500ms);
      server.releaseChunks(1);
    }
    server.releaseAll();
    ASSERT_TRUE(r.waitFinal());
    auto reports = r.all();
    // The final report is the last one, the rest are partial.
    std::size_t partials = reports.size() - 1;
    if (c.progressive) {
      // How many depends on where the scans fall in the pieces, hence a lower bound.
      EXPECT_GE(partials, 1u);
    } else {
      EXPECT_EQ(partials, 0u);
    }
    for (std::size_t i = 0; i < partials; ++i) {
      EXPECT_EQ(reports[i].stage, TQImageLoadStageProgress);
      ASSERT_TRUE(reports[i].image);
      EXPECT_EQ(reports[i].image->size(), (cg::Size{64, 64}));
    }
    EXPECT_EQ(reports.back().stage, TQImageLoadStageFinished);
  }
}

// The partial decode and its blur run without the operation's lock: a cancel made while they run
// returns at once, and the blurred image they make is never reported.
TEST_F(ProgressiveTest, ACancelDuringAPartialDecodeDoesNotWaitForIt) {
  const ns::Data jpeg = fixtures::jpeg(noise(1500, 1500), 90, true);
  // The bytes that complete the first scan end where the second scan's marker arrives: that chunk
  // starts a decode of the whole picture and a blur.
  std::size_t second = 0;
  // Looks for the second start-of-scan marker, the bytes FF DA. Inside scan data an FF is followed
  // by 00 or a restart marker, so the pair cannot turn up there by chance.
  for (std::size_t i = 0, seen = 0; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA && ++seen == 2) {
      second = i;
      break;
    }
  ASSERT_GT(second, 0u);
  const std::int64_t trigger = std::int64_t(second) + 6;  // the marker lies inside the search range
  // With the marker at 100000 the first chunk ends at 100064, and the trigger of 100006 lies
  // within it.
  server.addPacedImage("/cancel-partial.jpg", jpeg, second + 64, true);
  // The server holds the rest while the first scans decode, which under the thread checker on a
  // busy machine can outlast the usual time-out; the load must still be running at the cancel.
  manager->setTimeout(600);
  Recorder r;
  // Progress comes on the loader's thread, which decodes the first scan (the whole picture) on
  // each earlier delivery: that takes a while, so this thread waits asleep, not spinning.
  std::mutex mutex;
  std::condition_variable arrived;
  std::int64_t received = 0;
  auto op = manager->requestImageWithURL(
      ns::Url::URLWithString(server.url("/cancel-partial.jpg")), TQImageLoadShowPartialBlurred,
      [&](std::int64_t bytes, std::int64_t) {
        std::lock_guard lock(mutex);
        received = bytes;
        arrived.notify_all();
      },
      nullptr, r.completion());
  ASSERT_TRUE(op);
  {
    std::unique_lock lock(mutex);
    // Progress is reported ahead of the decode in the same delivery, so reaching the trigger means
    // the large decode is about to start or already running.
    ASSERT_TRUE(arrived.wait_for(lock, 120s, [&] { return received >= trigger; })) << received;
  }
  op->cancel();
  drainNetworkThread();  // the decode has ended by now
  server.releaseAll();
  ASSERT_TRUE(r.waitFinal());
  // A partial image finished before the cancel may have been reported; nothing after it is.
  auto reports = r.all();
  ASSERT_GE(reports.size(), 1u);
  // A blurred image reported after the cancel would stand behind this report and fail the check.
  EXPECT_EQ(reports.back().stage, TQImageLoadStageCancelled);
  for (std::size_t i = 0; i + 1 < reports.size(); ++i)
    EXPECT_EQ(reports[i].stage, TQImageLoadStageProgress);
}

TEST_F(ProgressiveTest, ABodyInOneNearlyCompleteChunkGetsNoPartialImage) {
  ns::Data jpeg = fixtures::jpeg(noise(64, 64), 90, true);
  server.addImage("/whole.jpg", jpeg, "image/jpeg");
  Recorder r;
  manager->requestImageWithURL(ns::Url::URLWithString(server.url("/whole.jpg")),
                               TQImageLoadShowPartial, nullptr, nullptr, r.completion());
  ASSERT_TRUE(r.waitFinal());
  // Loopback may still split the body; only a body in one piece must show no partial image.
  std::size_t partials = r.all().size() - 1;
  EXPECT_LE(partials, 1u);
  EXPECT_EQ(r.all().back().stage, TQImageLoadStageFinished);
}

TEST_F(ProgressiveTest, ActivityIndicatorFollowsTheLastChangeWithinAThirtiethOfASecond) {
  auto app = ui::Application::sharedApplication();
  app->networkActivityIndicatorVisible = false;
  TQWebImageManager::incrementNetworkActivityCount();
  EXPECT_EQ(TQWebImageManager::currentNetworkActivityCount(), 1);
  EXPECT_FALSE(app->networkActivityIndicatorVisible);
  clock->advance(ns::fromSeconds(1.0 / 30));
  EXPECT_TRUE(app->networkActivityIndicatorVisible);
  // Down, up and down at one clock instant: the count goes 0, 1, 0, and only where it ends decides
  // the indicator.
  TQWebImageManager::decrementNetworkActivityCount();
  TQWebImageManager::incrementNetworkActivityCount();
  TQWebImageManager::decrementNetworkActivityCount();
  // Half the delay: the indicator still shows the old state.
  clock->advance(ns::fromSeconds(1.0 / 60));
  EXPECT_TRUE(app->networkActivityIndicatorVisible);
  // 1/60 + 1/30 = 0.05 s since the last change, past the delay of about 0.033 s.
  clock->advance(ns::fromSeconds(1.0 / 30));
  EXPECT_FALSE(app->networkActivityIndicatorVisible);
  EXPECT_EQ(TQWebImageManager::currentNetworkActivityCount(), 0);
}

}  // namespace
