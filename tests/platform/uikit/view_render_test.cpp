/*
 * Renders view trees to bitmaps and checks chosen pixels, then follows pictures into the device's
 * photo album and window snapshots into files. The views are plain coloured boxes placed so that a
 * sampled pixel has one expected colour and a mistake in order, clipping or scale gives another.
 * The saving tests read the files back through the image decoder, so they check the stored bytes
 * as well as the reported result.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/device/PhotoAlbum.h"
#include "platform/graphics/ImageSource.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/PhotoLibrary.h"
#include "platform/uikit/ViewRenderer.h"
#include "platform/uikit/Window.h"
#include "testing/TestHomes.h"
#include "testing/UiDriver.h"

namespace {

using Px = cg::Bitmap::RGBA;

// Takes pixel coordinates, not points: at scale 2 the point (15, 15) is pixel (30, 30).
Px px(const ui::ImagePtr& image, std::size_t x, std::size_t y) {
  return image->CGImage()->pixelAt(x, y);
}

std::shared_ptr<ui::View> box(cg::Rect frame, ui::Color color) {
  auto v = std::make_shared<ui::View>(frame);
  v->setBackgroundColor(color);
  return v;
}

class ViewRenderTest : public ::testing::Test {
 protected:
  // Declared before the driver, so the test homes are set up before it is built and torn down
  // after it is gone.
  h5test::TestHomes homes;
  testkit::UiDriver ui;
};

TEST_F(ViewRenderTest, BackgroundsSubviewsInOrderAlphaAndScale) {
  auto root = box({0, 0, 40, 20}, ui::Color::whiteColor());
  root->addSubview(box({0, 0, 20, 20}, ui::Color::redColor()));
  root->addSubview(box({10, 0, 20, 20}, ui::Color::blueColor()));  // over the red one
  auto faint = box({30, 0, 10, 20}, ui::Color::blackColor());
  faint->setAlpha(0.5);
  root->addSubview(faint);
  // Spans the lower half of the root, where every sample below is taken, so drawing it in spite of
  // its hidden flag would spoil all of them.
  auto hidden = box({0, 10, 40, 10}, ui::Color::greenColor());
  hidden->setHidden(true);
  root->addSubview(hidden);

  auto image = ui::ViewRenderer::renderView(root, {40, 20}, 2, true);
  ASSERT_TRUE(image && image->CGImage());
  EXPECT_EQ(image->CGImage()->width(), 80u);
  EXPECT_EQ(image->scale(), 2);
  EXPECT_EQ(px(image, 5, 30), (Px{255, 0, 0, 255}));
  // Pixel 30 is point 15, where red (0 to 20) and blue (10 to 30) overlap.
  EXPECT_EQ(px(image, 30, 30), (Px{0, 0, 255, 255})) << "later subviews draw over earlier ones";
  Px grey = px(image, 70, 30);
  // Half of 255 is 127.5, so the tolerance of 1 allows rounding either way.
  EXPECT_NEAR(grey.r, 128, 1) << "half-transparent black over white";
  EXPECT_EQ(grey.r, grey.b);
}

TEST_F(ViewRenderTest, ClippingCornersBordersAndTransforms) {
  auto root = box({0, 0, 100, 100}, ui::Color::whiteColor());
  auto card = box({10, 10, 50, 50}, ui::Color::redColor());
  card->layer()->cornerRadius = 10;
  card->layer()->borderWidth = 2;
  card->layer()->borderColor = cg::Color{0, 0, 1, 1};
  card->setClipsToBounds(true);
  // In root coordinates this box runs from 50 to 90 while the card ends at 60. That leaves (54,
  // 54) green and (70, 70) outside the clip.
  card->addSubview(box({40, 40, 40, 40}, ui::Color::greenColor()));  // sticks out of the card
  root->addSubview(card);
  auto moved = box({0, 70, 10, 10}, ui::Color::blackColor());
  moved->setTransform(cg::AffineTransformMakeTranslation(80, 0));
  root->addSubview(moved);

  auto image = ui::ViewRenderer::renderView(root, {100, 100}, 1, true);
  ASSERT_TRUE(image);
  // The corner's circle has its centre at (20, 20) and radius 10. Pixel (11, 11) lies about 12
  // away, so the white root shows through.
  EXPECT_EQ(px(image, 11, 11), (Px{255, 255, 255, 255})) << "outside the rounded corner";
  EXPECT_EQ(px(image, 35, 10), (Px{0, 0, 255, 255})) << "the border along the top edge";
  EXPECT_EQ(px(image, 35, 35), (Px{255, 0, 0, 255}));
  EXPECT_EQ(px(image, 54, 54), (Px{0, 255, 0, 255})) << "the subview inside the card";
  EXPECT_EQ(px(image, 70, 70), (Px{255, 255, 255, 255})) << "clipped at the card's edge";
  // The frame starts at x = 0 and the translation carries it to 80 to 90. The last sample makes
  // sure nothing is drawn at the old place.
  EXPECT_EQ(px(image, 85, 75), (Px{0, 0, 0, 255})) << "the transform moves the view";
  EXPECT_EQ(px(image, 5, 75), (Px{255, 255, 255, 255}));
}

TEST_F(ViewRenderTest, ImagesLabelsAndButtonsDrawTheirContent) {
  auto root = box({0, 0, 120, 60}, ui::Color::whiteColor());
  auto picture = std::make_shared<ui::ImageView>(cg::Rect{0, 0, 20, 20});
  // The 4 x 4 image has to be scaled up by 5 to cover its view.
  picture->setImage(ui::Image::imageWithColor(ui::Color::redColor(), {4, 4}));
  root->addSubview(picture);
  auto label = std::make_shared<ui::Label>(cg::Rect{20, 0, 100, 30});
  label->setText("HELLO");
  label->setFont(ui::Font::boldSystemFontOfSize(20));
  label->setTextColor(ui::Color::blackColor());
  root->addSubview(label);
  auto button = std::make_shared<ui::Button>(cg::Rect{0, 30, 120, 30});
  button->setBackgroundColor(ui::Color::blueColor());
  button->setTitle(std::string("OK"), ui::ControlStateNormal);
  root->addSubview(button);

  auto image = ui::ViewRenderer::renderView(root, {120, 60}, 1, true);
  ASSERT_TRUE(image);
  EXPECT_EQ(px(image, 10, 10), (Px{255, 0, 0, 255})) << "the image fills its view";
  // Counts the matching pixels in a box whose right and bottom edges are excluded. Counting avoids
  // depending on where exactly the glyphs fall.
  auto count = [&](int x0, int y0, int x1, int y1, auto pred) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += pred(px(image, x, y)) ? 1 : 0;
    return n;
  };
  // The box stops at y = 30, where the blue button begins; blue has no red in it and would pass as
  // dark.
  EXPECT_GT(count(20, 0, 120, 30, [](Px p) { return p.r < 100; }), 20) << "dark glyph pixels";
  // The blue background fails both tests on red and green, so the pixels counted come from the
  // title.
  EXPECT_GT(count(0, 30, 120, 60, [](Px p) { return p.r > 200 && p.g > 200; }), 5) << "white title";
}

TEST_F(ViewRenderTest, SavedPicturesAreNumberedPngFilesInTheDeviceHome) {
  auto root = box({0, 0, 8, 8}, ui::Color::greenColor());
  auto shot = ui::ViewRenderer::snapshot(root);
  std::vector<long> codes;
  // Notes 0 for success and the error's code otherwise, so one list shows both the results and
  // their order.
  auto record = [&](const ui::ImagePtr&, const std::shared_ptr<ns::Error>& e) {
    codes.push_back(e ? e->code() : 0);
  };
  ui::ImageWriteToSavedPhotosAlbum(shot, record);
  ui::ImageWriteToSavedPhotosAlbum(shot, record);
  // Denied for the third save alone. Access is restored before the fourth, so that its error comes
  // from the missing pixels, and later tests are not left with access denied.
  ui::PhotoLibrary::setAuthorizationStatus(ui::PhotoAuthorizationStatus::Denied);
  ui::ImageWriteToSavedPhotosAlbum(shot, record);
  ui::PhotoLibrary::setAuthorizationStatus(ui::PhotoAuthorizationStatus::Authorized);
  ui::ImageWriteToSavedPhotosAlbum(std::make_shared<ui::Image>(cg::Size{4, 4}, 1),
                                   record);  // no pixels
  // The results are compared after the driver has settled, which gives the completion callbacks
  // time to run.
  ui.settle();
  EXPECT_EQ(codes, (std::vector<long>{0, 0, ui::AssetsLibraryAccessUserDeniedError, -3302}));

  auto photos = dev::PhotoAlbum::current().photos();
  // Four saves were tried and two succeeded; the failed ones must leave no file.
  ASSERT_EQ(photos.size(), 2u);
  EXPECT_EQ(std::filesystem::path(photos[0]).filename(), "IMG_0001.png");
  EXPECT_EQ(std::filesystem::path(photos[1]).filename(), "IMG_0002.png");
  // Searching backwards from position 0 can match just at the start, so this is a prefix test: the
  // file lies under the device's root.
  EXPECT_EQ(photos[0].rfind(homes.device()->root(), 0), 0u);
  auto source = imageio::ImageSource::createWithURL(photos[1]);
  ASSERT_TRUE(source);
  auto decoded = source->createImageAtIndex(0);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width(), 8u);
  EXPECT_EQ(decoded->pixelAt(4, 4), (Px{0, 255, 0, 255}));
  // Three arbitrary bytes lack the PNG signature and have to be turned down.
  EXPECT_FALSE(dev::PhotoAlbum::current().addPNG({1, 2, 3})) << "only PNG bytes are kept";
}

TEST_F(ViewRenderTest, TheDriverSavesAnyWindowAsPng) {
  auto window = ui.showWindow();
  window->setBackgroundColor(ui::Color::blueColor());
  const std::string path = homes.root() + "/window.png";
  ASSERT_TRUE(ui.saveWindowPNG(path));
  auto decoded = imageio::ImageSource::createWithURL(path)->createImageAtIndex(0);
  ASSERT_TRUE(decoded);
  // The saved file has one pixel per point, so its width equals the window's.
  EXPECT_EQ(decoded->width(), static_cast<std::size_t>(window->bounds().size.width));
  EXPECT_EQ(decoded->pixelAt(3, 3), (Px{0, 0, 255, 255}));
  ::setenv("H5_UI_SNAPSHOTS", homes.root().c_str(), 1);
  // The report saves its picture in the directory named by the environment variable and mentions
  // the path. The variable is set for this call and removed right after, as the environment is
  // shared by all tests in the process.
  EXPECT_NE(ui.failureReport("render-test").find("saved as " + homes.root()), std::string::npos);
  ::unsetenv("H5_UI_SNAPSHOTS");
}

}  // namespace
