/*
 * Checks the calls that put a web image into image views, layers, annotation views and buttons,
 * with a fake server as the source. A typical test starts a load through a setter, runs the main
 * loop until the recorder holds a final report, then compares what the view shows with the image
 * in that report. The fixture gives each test its own folder, cache and manager, so no result is
 * left over from another test. Paced images hold back part of their body until released, which
 * keeps one load open while the test looks at something else.
 */
#include <gtest/gtest.h>

#include <thread>

#include "image/CALayer+TQWebCache.h"
#include "image/MKAnnotationView+TQWebCache.h"
#include "image/TQImage.h"
#include "image/TQImageCache.h"
#include "image/TQWebImageManager.h"
#include "image/UIButton+TQWebCache.h"
#include "image/UIImageView+TQWebCache.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/Screen.h"
#include "testing/FakeImageServer.h"
#include "tests/image/cache_helpers.h"
#include "tests/image/web_image_helpers.h"

namespace {

using cachetest::TempFolder;
using cachetest::waitFor;
using fixtures::Pixels;
using webimagetest::noise;
using webimagetest::Recorder;

class WebImageSettersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // At scale 1 a picture's size in points equals its pixels, so the 3 x 5 file must give a 3 x 5
    // frame.
    ui::Screen::mainScreen()->setScale(1);
    cache = TQImageCache::initWithPath(dir / "images");
    ASSERT_TRUE(cache);
    manager = TQWebImageManager::initWithCache(cache, ns::OperationQueue::create());
    server.addImage("/a.png", png);
    server.addImage("/b.png", png2);
    placeholder = TQImage::imageWithData(fixtures::png(Pixels::filled(1, 1, 1, 1, 1)), 1);
  }
  void TearDown() override {
    server.releaseAll();
    ui::Screen::mainScreen()->resetOverrides();
  }

  // Members are destroyed from the bottom up, so the folder declared first outlives the cache and
  // manager that use it.
  TempFolder dir;
  TQImageCache::Ptr cache;
  TQWebImageManager::Ptr manager;
  testkit::FakeImageServer server;
  ns::Data png = fixtures::png(Pixels::filled(6, 4, 200, 10, 10));
  ns::Data png2 = fixtures::png(Pixels::filled(3, 5, 10, 200, 10));
  ui::ImagePtr placeholder;
};

TEST_F(WebImageSettersTest, DoNotSetImageKeepsThePlaceholderAndStillReportsTheImage) {
  auto view = std::make_shared<ui::ImageView>();
  Recorder r;
  TQWebImage::TQ_setImageWithURL(view, server.url("/a.png"), placeholder, TQImageLoadDoNotSetImage,
                                 manager, nullptr, nullptr, r.completion());
  ASSERT_TRUE(r.waitFinal());
  ASSERT_TRUE(r.all().back().image);
  EXPECT_EQ(view->image(), placeholder);
}

TEST_F(WebImageSettersTest, FadeAppliesToTheFinalImageOnlyWhenTheKindMatchesTheHighlight) {
  // The fade belongs to the picture on screen: it is added only when the kind loaded is the kind
  // the view shows now, highlighted or plain.
  struct Case {
    bool highlightedKind;
    bool highlighted;
    bool fades;
  } cases[] = {
      {false, false, true}, {false, true, false}, {true, true, true}, {true, false, false}};
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(i);
    // A path of its own for each case: the file of the case before would already be cached and
    // would not come as a fresh download.
    std::string path = "/fade" + std::to_string(i++) + ".png";
    server.addImage(path, png);
    auto view = std::make_shared<ui::ImageView>();
    view->setHighlighted(c.highlighted);
    Recorder r;
    if (c.highlightedKind) {
      TQWebImage::TQ_setHighlightedImageWithURL(view, server.url(path), placeholder,
                                                TQImageLoadFadeIn, manager, nullptr, nullptr,
                                                r.completion());
    } else {
      TQWebImage::TQ_setImageWithURL(view, server.url(path), placeholder, TQImageLoadFadeIn,
                                     manager, nullptr, nullptr, r.completion());
    }
    ASSERT_TRUE(r.waitFinal());
    auto fade =
        std::dynamic_pointer_cast<ca::Transition>(view->layer()->animationForKey("TQWebImageFade"));
    ASSERT_EQ(fade != nullptr, c.fades);
    if (fade) {
      EXPECT_DOUBLE_EQ(fade->duration, 0.2);
      EXPECT_EQ(fade->timingFunction.name, "easeInEaseOut");
      EXPECT_EQ(fade->type, "fade");
    }
    EXPECT_EQ(c.highlightedKind ? view->highlightedImage() : view->image(), r.all().back().image);
  }
}

TEST_F(WebImageSettersTest, ImageAndHighlightedImageLoadIndependently) {
  ns::Data slow = fixtures::png(noise(30, 30));
  // Half of the body goes out and the rest waits for releaseAll, so the highlighted load is still
  // open while the plain one starts and ends. If the two shared one slot, the second call would
  // cancel the first.
  server.addPacedImage("/slow.png", slow, slow.size() / 2, true, "image/png");
  auto view = std::make_shared<ui::ImageView>();
  Recorder highlighted, image;
  TQWebImage::TQ_setHighlightedImageWithURL(view, server.url("/slow.png"), nullptr, 0, manager,
                                            nullptr, nullptr, highlighted.completion());
  TQWebImage::TQ_setImageWithURL(view, server.url("/a.png"), nullptr, 0, manager, nullptr, nullptr,
                                 image.completion());
  ASSERT_TRUE(image.waitFinal());
  server.releaseAll();
  ASSERT_TRUE(highlighted.waitFinal());
  EXPECT_EQ(highlighted.all().back().stage, TQImageLoadStageFinished);
  EXPECT_EQ(view->highlightedImage(), highlighted.all().back().image);
  EXPECT_EQ(view->image(), image.all().back().image);
  EXPECT_EQ(TQWebImage::TQ_highlightedImageURL(view)->absoluteString(), server.url("/slow.png"));
  // The load is over by now; cancelling still clears the remembered URL.
  TQWebImage::TQ_cancelCurrentHighlightedImageRequest(view);
  EXPECT_FALSE(TQWebImage::TQ_highlightedImageURL(view));
}

TEST_F(WebImageSettersTest, ABackgroundCallerWaitsUntilMainHasShownThePlaceholder) {
  ns::Data slow = fixtures::png(noise(30, 30));
  server.addPacedImage("/held.png", slow, slow.size() / 2, true, "image/png");
  auto view = std::make_shared<ui::ImageView>();
  std::atomic<bool> returned{false};
  // Written by the caller's thread and read only after the join, so it needs no lock.
  ui::ImagePtr seen;
  std::thread caller([&] {
    TQWebImage::TQ_setImageWithURL(view, server.url("/held.png"), placeholder, 0, manager, nullptr,
                                   nullptr, nullptr);
    seen = view->image();  // the body is held back: nothing else touches the view meanwhile
    returned = true;
  });
  // Main has to run its loop here: the setter waits for main to show the placeholder, so joining
  // first would leave each thread waiting for the other.
  ASSERT_TRUE(
      ns::RunLoop::main()->runUntil([&] { return returned.load(); }, std::chrono::seconds(5)));
  caller.join();
  EXPECT_EQ(seen, placeholder);
}

TEST_F(WebImageSettersTest, LayerContentsTakeThePlaceholderAndTheImagePixels) {
  auto layer = ca::Layer::layer();
  bool called = false;
  TQWebImage::TQ_setImageWithURL(layer, nullptr, placeholder, 0, manager, nullptr, nullptr,
                                 [&](auto&&...) { called = true; });
  EXPECT_EQ(layer->contents, placeholder->CGImage());
  // No URL and no placeholder together clear the contents; neither of these two calls reaches the
  // completion block.
  TQWebImage::TQ_setImageWithURL(layer, nullptr, nullptr, 0, manager, nullptr, nullptr, nullptr);
  EXPECT_FALSE(layer->contents);
  EXPECT_FALSE(called);

  Recorder r;
  TQWebImage::TQ_setImageWithURL(layer, server.url("/a.png"), placeholder, TQImageLoadFadeIn,
                                 manager, nullptr, nullptr, r.completion());
  ASSERT_TRUE(r.waitFinal());
  ASSERT_TRUE(layer->contents);
  // A layer takes the CGImage, not the image object around it, so that is what gets compared.
  EXPECT_EQ(layer->contents, r.all().back().image->CGImage());
  EXPECT_TRUE(layer->animationForKey("TQWebImageFade"));
  EXPECT_EQ(TQWebImage::TQ_imageURL(layer)->absoluteString(), server.url("/a.png"));
}

TEST_F(WebImageSettersTest, AnnotationViewShowsTheLoadedImage) {
  auto view = std::make_shared<ui::AnnotationView>();
  Recorder r;
  TQWebImage::TQ_setImageWithURL(view, server.url("/b.png"), placeholder, 0, manager, nullptr,
                                 nullptr, r.completion());
  EXPECT_EQ(view->image(), placeholder);
  ASSERT_TRUE(r.waitFinal());
  EXPECT_EQ(view->image(), r.all().back().image);
  EXPECT_EQ(view->frame().size, (cg::Size{3, 5}));
}

TEST_F(WebImageSettersTest, ButtonStatesLoadSeparately) {
  using TQWebImage::singleStates;
  // A mask is split into its single bits, 1, 2 and 4, in rising order: 1 | 4 gives {1, 4}. Normal
  // has no bit, so 0 yields itself, and a bit outside those three yields nothing.
  EXPECT_EQ(singleStates(0), (std::vector<unsigned>{0}));
  EXPECT_EQ(singleStates(ui::ControlStateHighlighted | ui::ControlStateSelected),
            (std::vector<unsigned>{1, 4}));
  EXPECT_EQ(singleStates(7), (std::vector<unsigned>{1, 2, 4}));
  EXPECT_EQ(singleStates(ui::ControlStateFocused), (std::vector<unsigned>{}));

  auto button = std::make_shared<ui::Button>();
  Recorder r;
  unsigned mask = ui::ControlStateHighlighted | ui::ControlStateSelected;
  TQWebImage::TQ_setImageWithURL(button, server.url("/a.png"), mask, placeholder, TQImageLoadFadeIn,
                                 manager, nullptr, nullptr, r.completion());
  // One call with two states starts two loads and gives two final reports; waitFinal would return
  // after the first.
  ASSERT_TRUE(
      ns::RunLoop::main()->runUntil([&] { return r.finals() == 2; }, std::chrono::seconds(10)));
  EXPECT_TRUE(button->imageForState(ui::ControlStateHighlighted));
  EXPECT_TRUE(button->imageForState(ui::ControlStateSelected));
  EXPECT_EQ(TQWebImage::TQ_imageURLForState(button, mask)->absoluteString(), server.url("/a.png"));
  // The button is in its normal state, which is not one of the two loaded, so the fade asked for
  // is not added.
  EXPECT_TRUE(button->layer()->animationKeys().empty());

  Recorder background;
  TQWebImage::TQ_setBackgroundImageWithURL(button, server.url("/b.png"), ui::ControlStateNormal,
                                           nullptr, 0, manager, nullptr, nullptr,
                                           background.completion());
  ASSERT_TRUE(background.waitFinal());
  EXPECT_EQ(button->backgroundImageForState(ui::ControlStateNormal), background.all().back().image);
  EXPECT_EQ(TQWebImage::TQ_backgroundImageURLForState(button, 0)->absoluteString(),
            server.url("/b.png"));
  // The background URL kept for the same state must not show up as the image URL.
  EXPECT_FALSE(TQWebImage::TQ_imageURLForState(button, ui::ControlStateNormal));
  TQWebImage::TQ_cancelImageRequestForState(button, mask);
  EXPECT_FALSE(TQWebImage::TQ_imageURLForState(button, ui::ControlStateSelected));
}

}  // namespace
