#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "image/TQAnimatedImageView.h"
#include "image/TQFrameImage.h"
#include "image/TQImage.h"
#include "image/TQSpriteSheetImage.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DisplayLink.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/Window.h"
#include "tests/image/cache_helpers.h"
#include "tests/platform/graphics/image_fixtures.h"

namespace {

using cachetest::TempFolder;
using fixtures::Pixels;

std::vector<ns::Data> colourFrames(int n) {
  std::vector<ns::Data> frames;
  for (int i = 0; i < n; ++i)
    frames.push_back(fixtures::png(Pixels::filled(4, 4, std::uint8_t(40 * i), 0, 0)));
  return frames;
}

class AnimatedImageViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock = ns::ManualClock::install();
    ui::Screen::mainScreen()->setScale(1);
    window = std::make_shared<ui::Window>(cg::Rect{0, 0, 100, 100});
  }
  void TearDown() override {
    window.reset();
    ui::Screen::mainScreen()->resetOverrides();
    ns::Clock::setCurrent(nullptr);
  }
  // One display refresh; background frame fetches are let finish so a run is repeatable.
  void tick(const TQAnimatedImageView::Ptr& view) {
    clock->advance(ns::DisplayLink::kFrameDuration);
    if (view->requestQueue()) view->requestQueue()->waitUntilAllOperationsAreFinished();
  }

  std::shared_ptr<ns::ManualClock> clock;
  std::shared_ptr<ui::Window> window;
};

TEST_F(AnimatedImageViewTest, FramesAdvanceByTheirDelaysAndStopAtTheLoopCount) {
  const std::vector<double> delays = {0.1, 0.2, 0.05};
  const int delayTicks[] = {6, 12, 3};
  auto image = TQFrameImage::initWithImageDataArray(colourFrames(3), delays, 2);
  ASSERT_TRUE(image);
  auto view = TQAnimatedImageView::initWithImage(image);
  EXPECT_FALSE(view->isAnimating());  // no window yet
  window->addSubview(view);
  ASSERT_TRUE(view->isAnimating());

  // (tick, index) each time the shown frame changes; observers hear each change once.
  std::vector<std::pair<int, std::uint64_t>> changes;
  std::vector<std::string> noticed;
  int observer = 0;
  view->addObserver(&observer, "currentAnimatedImageIndex",
                    ns::KeyValueObservingOptionOld | ns::KeyValueObservingOptionNew,
                    [&](const std::string&, const ns::KeyValueChange& c) {
                      noticed.push_back(c.oldValue.stringValue() + ">" + c.newValue.stringValue());
                    });
  std::uint64_t shown = view->currentAnimatedImageIndex();
  for (int t = 1; t <= 200 && view->isAnimating(); ++t) {
    tick(view);
    if (view->currentAnimatedImageIndex() != shown) {
      shown = view->currentAnimatedImageIndex();
      changes.emplace_back(t, shown);
    }
  }
  EXPECT_FALSE(view->isAnimating());
  EXPECT_TRUE(view->isDisplayLinkPaused());
  ASSERT_EQ(changes.size(), 5u);  // 1 2 0 1 2: two passes, ending on the last frame
  const std::uint64_t expected[] = {1, 2, 0, 1, 2};
  int previous = 0;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    EXPECT_EQ(changes[i].second, expected[i]);
    int held = changes[i].first - previous;
    int delay = delayTicks[(expected[i] + 2) % 3];
    // A frame not decoded yet holds the previous one for a refresh more.
    EXPECT_GE(held, delay);
    EXPECT_LE(held, delay + 1);
    previous = changes[i].first;
  }
  EXPECT_EQ(view->currentAnimatedImageIndex(), 2u);
  EXPECT_EQ(view->layer()->contents->pixelAt(0, 0).r, 80);
  EXPECT_EQ(noticed, (std::vector<std::string>{"0>1", "1>2", "2>0", "0>1", "1>2"}));
  view->removeObserver(&observer);

  // Loop count 0: still playing after many passes.
  auto endless = TQFrameImage::initWithImageDataArray(colourFrames(2), 0.05, 0);
  view->setImage(endless);
  EXPECT_TRUE(view->isAnimating());
  for (int t = 0; t < 60; ++t) tick(view);
  EXPECT_TRUE(view->isAnimating());
}

TEST_F(AnimatedImageViewTest, StillImagesNeverStartTheLinkAndAutoPlayFollowsTheWindow) {
  auto still = TQImage::imageWithData(fixtures::png(Pixels::filled(2, 2, 1, 2, 3)), 1);
  auto view = TQAnimatedImageView::initWithImage(still);
  window->addSubview(view);
  EXPECT_FALSE(view->isAnimating());
  EXPECT_TRUE(view->isDisplayLinkPaused());

  auto animated = TQFrameImage::initWithImageDataArray(colourFrames(2), 0.1, 0);
  auto loose = TQAnimatedImageView::initWithImage(animated);
  EXPECT_FALSE(loose->isAnimating());
  for (int t = 0; t < 20; ++t) tick(loose);
  EXPECT_EQ(loose->currentAnimatedImageIndex(), 0u);
  window->addSubview(loose);
  EXPECT_TRUE(loose->isAnimating());
  loose->removeFromSuperview();
  EXPECT_FALSE(loose->isAnimating());
}

TEST_F(AnimatedImageViewTest, BufferLimitFollowsMemoryWithFloorAndClamp) {
  const double MiB = 1048576;
  struct Case {
    std::uint64_t bytesPerFrame;
    double physical, free;
    std::uint64_t maxBufferSize;
    std::uint64_t count;
  } cases[] = {
      {1 << 20, 1000 * MiB, 1000 * MiB, 0, 200},      // 20% of physical is the smaller
      {1 << 20, 4000 * MiB, 100 * MiB, 0, 60},        // 60% of free is the smaller
      {1 << 20, 10 * MiB, 10 * MiB, 0, 10},           // below 10 MiB: the floor
      {1 << 20, 1000 * MiB, -1, 0, 10},               // unknown free memory: the floor
      {0, 1000 * MiB, 1000 * MiB, 0, 512},            // 0 bytes counts as 1024; clamped to 512
      {300 << 20, 1000 * MiB, 1000 * MiB, 0, 1},      // at least one frame
      {1 << 20, 1000 * MiB, 1000 * MiB, 5 << 20, 5},  // the byte cap wins when smaller
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TQAnimatedImageView::maxBufferCountFor(c.bytesPerFrame, c.physical, c.free,
                                                     c.maxBufferSize),
              c.count)
        << c.bytesPerFrame << " " << c.physical << " " << c.free;
  }
}

TEST_F(AnimatedImageViewTest, MemoryWarningShrinksTheBufferAndDelaysRegrowth) {
  auto image = TQFrameImage::initWithImageDataArray(colourFrames(6), 0.02, 0);
  auto view = TQAnimatedImageView::initWithImage(image);
  window->addSubview(view);
  for (int t = 0; t < 40; ++t) tick(view);
  EXPECT_GT(view->bufferedFrameCount(), 1u);
  ns::NotificationCenter::defaultCenter()->post(ui::ApplicationDidReceiveMemoryWarningNotification);
  view->requestQueue()->waitUntilAllOperationsAreFinished();
  EXPECT_LE(view->bufferedFrameCount(), 1u);
  EXPECT_GE(view->incrBufferCount(), -179);
  EXPECT_LE(view->incrBufferCount(), -60);
}

// After a memory warning the buffer grows back one frame per fetch; the fetch that brings the
// growth counter back to 0 recomputes the buffer limit from the view's image. Here the main thread
// replaces the image right then, again and again (run it under ThreadSanitizer).
TEST_F(AnimatedImageViewTest, ReplacingTheImageWhileTheBufferRegrowsIsSafe) {
  // Enough frames that the slow regrowth never fills the buffer; each frame lasts less than a tick.
  std::vector<ns::Data> blobs(200, fixtures::png(Pixels::filled(2, 2, 7, 8, 9)));
  auto first = TQFrameImage::initWithImageDataArray(blobs, 0.001, 0);
  auto second = TQFrameImage::initWithImageDataArray(blobs, 0.001, 0);
  ASSERT_TRUE(first && second);
  auto view = TQAnimatedImageView::initWithImage(first);
  window->addSubview(view);
  ASSERT_TRUE(view->isAnimating());
  int regrowths = 0;
  // The regrowing fetch reads the image for a few microseconds only: many rounds, so that the
  // replacement often lands inside that window.
  for (int round = 0; round < 40; ++round) {
    for (int t = 0; t < 5; ++t) tick(view);
    ns::NotificationCenter::defaultCenter()->post(
        ui::ApplicationDidReceiveMemoryWarningNotification);
    view->requestQueue()->waitUntilAllOperationsAreFinished();
    ASSERT_LE(view->incrBufferCount(), -60);
    for (int t = 0; t < 400 && view->incrBufferCount() < -1; ++t) tick(view);
    ASSERT_EQ(view->incrBufferCount(), -1);
    // The next fetch regrows; the image is replaced as soon as it has started.
    clock->advance(ns::DisplayLink::kFrameDuration);
    const auto& next = view->image() == first ? second : first;
    for (long spin = 0; spin < 100000000 && view->incrBufferCount() < 0; ++spin) {
    }
    if (view->incrBufferCount() >= 0) ++regrowths;
    view->setImage(next);
    view->requestQueue()->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(view->image(), next);
    EXPECT_TRUE(view->isAnimating());
  }
  EXPECT_GT(regrowths, 0);
  // Still playing the last image it was given.
  const std::uint64_t before = view->currentAnimatedImageIndex();
  for (int t = 0; t < 3; ++t) tick(view);
  EXPECT_NE(view->currentAnimatedImageIndex(), before);
}

TEST_F(AnimatedImageViewTest, FrameImageScaleComesFromTheFileName) {
  TempFolder dir;
  auto write = [&](const std::string& name) {
    std::ofstream(dir / name, std::ios::binary) << std::string(
        reinterpret_cast<const char*>(colourFrames(1)[0].data()), colourFrames(1)[0].size());
    return dir / name;
  };
  struct Case {
    std::string name;
    double scale;
  } cases[] = {{"a@2x.png", 2}, {"b.png", 1}, {"c@3x", 3}, {"d@2x.x.png", 1}};
  for (const auto& c : cases) {
    auto image = TQFrameImage::initWithImagePaths({write(c.name), write("second.png")}, 0.1, 0);
    ASSERT_TRUE(image) << c.name;
    EXPECT_DOUBLE_EQ(image->scale(), c.scale) << c.name;
    EXPECT_EQ(image->animatedImageFrameCount(), 2u);
    EXPECT_DOUBLE_EQ(image->animatedImageFrameAtIndex(0)->scale(), c.scale);
    EXPECT_FALSE(image->animatedImageFrameAtIndex(2));
    EXPECT_EQ(image->animatedImageDurationAtIndex(5), 0);
  }
  EXPECT_FALSE(
      TQFrameImage::initWithImagePaths({write("x.png")}, std::vector<double>{0.1, 0.2}, 0));
  EXPECT_FALSE(TQFrameImage::initWithImageDataArray({}, 0.1, 0));
}

TEST_F(AnimatedImageViewTest, SpriteSheetRectanglesAreClippedToTheSheet) {
  auto sheet = TQImage::imageWithData(fixtures::png(Pixels::filled(100, 50, 9, 9, 9)), 1);
  auto sprites = TQSpriteSheetImage::initWithSpriteSheetImage(
      sheet, {{0, 0, 50, 50}, {75, 25, 50, 50}, {200, 0, 10, 10}}, {0.1, 0.1, 0.1}, 0);
  ASSERT_TRUE(sprites);
  EXPECT_EQ(sprites->contentsRectForCALayerAtIndex(0), (cg::Rect{0, 0, 0.5, 1}));
  EXPECT_EQ(sprites->contentsRectForCALayerAtIndex(1),
            (cg::Rect{0.75, 0.5, 0.25, 0.5}));                                   // the part inside
  EXPECT_EQ(sprites->contentsRectForCALayerAtIndex(2), (cg::Rect{0, 0, 1, 1}));  // wholly outside
  EXPECT_EQ(sprites->contentsRectForCALayerAtIndex(9), (cg::Rect{0, 0, 1, 1}));
  EXPECT_FALSE(TQSpriteSheetImage::initWithSpriteSheetImage(sheet, {{0, 0, 1, 1}}, {0.1, 0.2}, 0));
  EXPECT_FALSE(TQSpriteSheetImage::initWithSpriteSheetImage(sheet, {}, {}, 0));

  // The view shows each frame through the layer's contents rectangle.
  auto view = TQAnimatedImageView::initWithImage(sprites);
  EXPECT_EQ(view->layer()->contentsRect, (cg::Rect{0, 0, 0.5, 1}));
  window->addSubview(view);
  for (int t = 0; t < 7 && view->currentAnimatedImageIndex() == 0; ++t) tick(view);
  EXPECT_EQ(view->currentAnimatedImageIndex(), 1u);
  EXPECT_EQ(view->layer()->contentsRect, (cg::Rect{0.75, 0.5, 0.25, 0.5}));
}

}  // namespace

namespace {

TEST_F(AnimatedImageViewTest, ArchivesKeepModeAutoPlayAndArchivableImages) {
  std::vector<fixtures::GifFrameSpec> frames = {fixtures::solidGifFrame(0, 0, 2, 2, 0, 5),
                                                fixtures::solidGifFrame(0, 0, 2, 2, 1, 5)};
  auto gif = TQImage::imageWithData(fixtures::gif(2, 2, frames), 1);
  ASSERT_TRUE(gif);
  auto view = TQAnimatedImageView::initWithImage(gif);
  view->setRunloopMode("kCFRunLoopDefaultMode");
  view->setAutoPlayAnimatedImage(false);
  // A frame image cannot archive itself: it is left out, the rest still travels.
  view->setHighlightedImage(TQFrameImage::initWithImageDataArray(colourFrames(2), 0.1, 0));
  auto data = ns::KeyedArchiver::archivedDataWithRootObject(ns::Value(view));
  ASSERT_TRUE(data);
  auto back = ns::KeyedUnarchiver::unarchiveObjectWithData(*data).asObject<TQAnimatedImageView>();
  ASSERT_TRUE(back);
  EXPECT_EQ(back->runloopMode(), "kCFRunLoopDefaultMode");
  EXPECT_FALSE(back->autoPlayAnimatedImage());
  auto image = std::dynamic_pointer_cast<TQImage>(back->image());
  ASSERT_TRUE(image);
  EXPECT_EQ(image->animatedImageFrameCount(), 2u);
  EXPECT_FALSE(back->highlightedImage());

  // A view left as made comes back as made.
  auto plain = ns::KeyedArchiver::archivedDataWithRootObject(
      ns::Value(std::static_pointer_cast<ns::Object>(ui::make<TQAnimatedImageView>(cg::RectZero))));
  auto defaults =
      ns::KeyedUnarchiver::unarchiveObjectWithData(*plain).asObject<TQAnimatedImageView>();
  ASSERT_TRUE(defaults);
  EXPECT_TRUE(defaults->autoPlayAnimatedImage());
  EXPECT_EQ(defaults->runloopMode(), "kCFRunLoopCommonModes");
}

}  // namespace
