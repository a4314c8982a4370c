/*
 * Checks the view helpers: colours from text and numbers, frame and layer setters, nib loading,
 * button insets, gradient images, text height, bundle images and game icons. A test builds a small
 * view or image, calls a helper on it and compares the exact result, so the expected numbers
 * record each helper's arithmetic. Nibs go into a registry shared by the process, so the tests
 * that register one also remove it. The icon tests use a fixture with a main bundle, and the one
 * that downloads runs the main loop until the image arrives.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>

#include "kit_helpers.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/BezierPath.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Nib.h"
#include "platformsdk/uikit/CALayer+TQColor.h"
#include "platformsdk/uikit/KPTImageTitleBtn.h"
#include "platformsdk/uikit/UIBarButtonItem+Extension.h"
#include "platformsdk/uikit/UIButton+FillColor.h"
#include "platformsdk/uikit/UIButton+TQImageTitleSpacing.h"
#include "platformsdk/uikit/UIColor+XTExtention.h"
#include "platformsdk/uikit/UIImage+TQColor.h"
#include "platformsdk/uikit/UIImageView+TQExtension.h"
#include "platformsdk/uikit/UIView+Extension.h"
#include "platformsdk/uikit/UIView+LabelHeight.h"
#include "testing/FakeImageServer.h"
#include "testing/TestHomes.h"

namespace {

// Channels are fractions from 0 to 1, which is why the expected values below divide by 255.
ui::Color rgb(double r, double g, double b, double a = 1) {
  return ui::Color::colorWithRed(r, g, b, a);
}

TEST(HexColorTest, TextForms) {
  const ui::Color grey = rgb(240 / 255.0, 240 / 255.0, 240 / 255.0);
  // Surrounding white space and an optional "#" or "0x" in either case are dropped, and exactly
  // six digits must remain: "#fff" leaves three and "#ff000080" eight, so both give the clear
  // colour. In the first row 1a is 26, 2B is 43 and 3c is 60.
  struct Case {
    const char* text;
    ui::Color expected;
  } cases[] = {
      {" #1a2B3c\n", rgb(26 / 255.0, 43 / 255.0, 60 / 255.0)},
      {"#f0f0f0", grey},
      {"f0f0f0", grey},
      {"0Xf0f0f0", grey},
      {"0xF0F0F0", grey},
      {"#1G0000", rgb(0, 0, 0)},  // a pair that is not wholly hexadecimal reads as 0
      {"#fff", ui::Color::clearColor()},
      {"#ff000080", ui::Color::clearColor()},
      {"", ui::Color::clearColor()},
      {"#f0f0中", ui::Color::clearColor()},  // fewer than six after the "#"
  };
  for (const auto& c : cases)
    EXPECT_EQ(XTExtention::colorWithHexString(c.text), c.expected) << c.text;
}

TEST(HexColorTest, NumberForms) {
  // The top byte is the alpha, so 0x80 gives 128/255. A top byte of zero counts as opaque, which
  // lets plain six-digit values work but means this form cannot express full transparency.
  EXPECT_EQ(XTExtention::fromHexValue(0x80FF0000u), rgb(1, 0, 0, 128 / 255.0));
  EXPECT_EQ(XTExtention::fromHexValue(0x00FF0000u), rgb(1, 0, 0, 1));
  // An alpha passed separately is used as given: 0x33 is 51, and 51/255 is 0.2. The short form has
  // one digit per channel, divided by 15, so A becomes 10/15.
  EXPECT_EQ(XTExtention::fromHexValue(0x336699u, 0.5), rgb(0.2, 0.4, 0.6, 0.5));
  EXPECT_EQ(XTExtention::fromShortHexValue(0xF0Au), rgb(1, 0, 10 / 15.0));
}

TEST(ViewExtensionTest, FrameSettersChangeOneValue) {
  ui::View view(cg::Rect{{10, 20}, {30, 40}});
  // Setting an edge moves the view and keeps its size: bottom 100 less height 40 puts y at 60, and
  // right 100 less width 30 puts x at 70.
  Extension::setBottom(view, 100);
  EXPECT_EQ(view.frame(), (cg::Rect{{10, 60}, {30, 40}}));
  Extension::setRight(view, 100);
  EXPECT_EQ(view.frame(), (cg::Rect{{70, 60}, {30, 40}}));
  // Each step builds on the frame left by the one before. Centring a width of 30 on 0 puts the
  // left edge at -15; a height of 10 keeps y at 60, so the bottom is 70 and the centre 65.
  Extension::setCenterX(view, 0);
  EXPECT_EQ(Extension::left(view), -15);
  Extension::setHeight(view, 10);
  EXPECT_EQ(Extension::bottom(view), 70);
  EXPECT_EQ(Extension::centerY(view), 65);
}

TEST(ViewExtensionTest, LayerHelpers) {
  ui::View view(cg::Rect{{0, 0}, {100, 50}});
  Extension::setLayerCornerRadius(view, 6);
  EXPECT_TRUE(view.layer()->masksToBounds);
  // A layer that clips to its bounds would cut off its own shadow, so this call turns clipping off
  // again. The 8 passed in becomes the corner radius, while the shadow's blur stays at 3.
  Extension::setShadowWithRadius(view, 8);
  EXPECT_FALSE(view.layer()->masksToBounds);
  EXPECT_EQ(view.layer()->cornerRadius, 8);
  EXPECT_EQ(view.layer()->shadowRadius, 3);
  EXPECT_EQ(view.layer()->shadowOpacity, 0.9);
  EXPECT_EQ(TQColor::borderUIColor(*view.layer()), std::nullopt);
  Extension::setLayerBorderWidth(view, 1, ui::Color::redColor());
  EXPECT_EQ(TQColor::borderUIColor(*view.layer()), ui::Color::redColor());

  // Rounding chosen corners works through a mask shaped like the view's bounds, since the layer's
  // own radius applies to all four.
  Extension::setCornerRadius(view, 10,
                             Extension::RectCornerTopLeft | Extension::RectCornerTopRight);
  auto mask = std::dynamic_pointer_cast<ca::ShapeLayer>(view.layer()->mask());
  ASSERT_TRUE(mask && mask->path);
  EXPECT_EQ(mask->path->bounds(), view.bounds());
  int arcs = 0;
  for (const auto& e : mask->path->elements()) arcs += e.op == ui::BezierPath::Op::Arc;
  EXPECT_EQ(arcs, 2);  // only the two rounded corners
}

TEST(ViewExtensionTest, ViewFromXibAnswersTheLastTopLevelView) {
  auto last = std::make_shared<ui::View>();
  // The factory returns two objects so that the order matters: the last one is the answer. If it
  // is not of the requested type, or the name is not registered, the result is null.
  ui::Nib::registerNib("KitPanel", [last](const std::shared_ptr<ns::Object>&) {
    return std::vector<std::shared_ptr<ns::Object>>{std::make_shared<ui::View>(), last};
  });
  EXPECT_EQ(Extension::ViewFromXib("KitPanel"), last);
  EXPECT_EQ(Extension::ViewFromXib<ui::Label>("KitPanel"), nullptr);
  EXPECT_EQ(Extension::ViewFromXib("KitMissingPanel"), nullptr);
  ui::Nib::unregisterNib("KitPanel");
}

// A 20 x 10 image and the title "ab" at 10 points (10 x 12), so iw 20, ih 10, tw 10, th 12.
std::shared_ptr<ui::Button> imageAndTitleButton() {
  auto button = std::make_shared<ui::Button>(cg::Rect{{0, 0}, {100, 60}});
  button->setImage(ui::Image::imageWithColor(ui::Color::redColor(), {20, 10}),
                   ui::ControlStateNormal);
  button->setTitle("ab", ui::ControlStateNormal);
  button->titleLabel()->setFont(ui::Font::systemFontOfSize(10));
  // The insets are worked out from the sizes of the image and title, so both must be laid out
  // before a test asks for an arrangement.
  button->layoutIfNeeded();
  return button;
}

TEST(ButtonCategoriesTest, ImageAndTitleArrangements) {
  // The spacing of 6 is halved to 3. Style 0 lifts the image by 12 + 3 = 15 and lowers the title
  // by 10 + 3 = 13; style 2 mirrors that. Style 3 swaps the sides, moving the image by 10 + 3 = 13
  // and the title by 20 + 3 = 23. An unknown style, 7, leaves the insets at zero.
  struct Case {
    int style;
    cg::EdgeInsets image, title;
  } cases[] = {
      {0, {-15, 0, 0, -10}, {0, -20, -13, 0}}, {1, {0, -3, 0, 3}, {0, 3, 0, -3}},
      {2, {0, 0, -15, -10}, {-13, -20, 0, 0}}, {3, {0, 13, 0, -13}, {0, -23, 0, 23}},
      {7, {0, 0, 0, 0}, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    auto button = imageAndTitleButton();
    ASSERT_EQ(button->imageView()->frame().size, (cg::Size{20, 10}));
    TQImageTitleSpacing::layoutButtonWithEdgeInsetsStyle(*button, c.style, 6);
    EXPECT_EQ(button->imageEdgeInsets(), c.image) << c.style;
    EXPECT_EQ(button->titleEdgeInsets(), c.title) << c.style;
  }
}

TEST(ButtonCategoriesTest, ImageTitleButtonFromItsNibAndColourBackgrounds) {
  ui::Nib::registerNib("KPTImageTitleBtn", [](const std::shared_ptr<ns::Object>&) {
    auto button = std::make_shared<KPTImageTitleBtn>(cg::Rect{{0, 0}, {100, 60}});
    button->setImage(ui::Image::imageWithColor(ui::Color::redColor(), {20, 10}),
                     ui::ControlStateNormal);
    button->setTitle("ab", ui::ControlStateNormal);
    button->titleLabel()->setFont(ui::Font::systemFontOfSize(10));
    button->layoutIfNeeded();
    return std::vector<std::shared_ptr<ns::Object>>{button};
  });
  // No arrangement is requested here, so the insets checked below come from loading the button.
  // They match style 0 with a spacing of 10: the image rises by 12 + 5 = 17 and the title drops by
  // 10 + 5 = 15.
  auto button = Extension::ViewFromXib<KPTImageTitleBtn>("KPTImageTitleBtn");
  // Removed before the first ASSERT, so a failure cannot leave the nib registered for later tests.
  ui::Nib::unregisterNib("KPTImageTitleBtn");
  ASSERT_TRUE(button);
  EXPECT_EQ(button->titleEdgeInsets(), (cg::EdgeInsets{0, -20, -15, 0}));
  EXPECT_EQ(button->imageEdgeInsets(), (cg::EdgeInsets{-17, 0, 0, -10}));

  // The colour is stored as a background image of one by one point, for the given state.
  FillColor::setBackgroundColor(*button, ui::Color::blueColor(), ui::ControlStateSelected);
  auto image = button->backgroundImageForState(ui::ControlStateSelected);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size(), (cg::Size{1, 1}));
  EXPECT_EQ(image->fillColor(), ui::Color::blueColor());
}

TEST(GradientImageTest, DirectionsByType) {
  using RGBA = cg::Bitmap::RGBA;
  const RGBA red{255, 0, 0, 255};
  auto corner = [](const ui::ImagePtr& image, std::size_t x, std::size_t y) {
    return image->CGImage()->pixelAt(x, y);
  };
  // The opposite end is read at the mirrored pixel, (99 - x, 99 - y). Type 0 runs from top to
  // bottom, 1 from left to right, 2 from the top left corner to the bottom right, and 3 from the
  // top right to the bottom left.
  struct Case {
    int type;
    std::size_t x, y;  // the pixel that takes the first colour
  } cases[] = {{0, 5, 0}, {1, 0, 5}, {2, 0, 0}, {3, 99, 0}};
  for (const auto& c : cases) {
    auto image = TQColor::gradientColorImageFromColors(
        {ui::Color::redColor(), ui::Color::blueColor()}, c.type, {100, 100});
    ASSERT_TRUE(image && image->CGImage()) << c.type;
    EXPECT_EQ(image->size(), (cg::Size{100, 100}));
    RGBA first = corner(image, c.x, c.y), last = corner(image, 99 - c.x, 99 - c.y);
    // The limit is 240 and not 255 because a pixel near the edge may already contain a little of
    // the other colour.
    EXPECT_GT(first.r, 240) << c.type;
    EXPECT_GT(last.b, 240) << c.type;
  }
  // One colour is enough and fills the image; (2, 1) is the last pixel of a 3 x 2 image. An empty
  // colour list, a zero side or an oversized image gives null instead.
  auto single = TQColor::gradientColorImageFromColors({ui::Color::redColor()}, 0, {3, 2});
  ASSERT_TRUE(single);
  EXPECT_EQ(corner(single, 2, 1), red);
  EXPECT_FALSE(TQColor::gradientColorImageFromColors({}, 0, {3, 2}));
  EXPECT_FALSE(TQColor::gradientColorImageFromColors({ui::Color::redColor()}, 0, {0, 2}));
  EXPECT_FALSE(TQColor::gradientColorImageFromColors({ui::Color::redColor()}, 0,
                                                     {1e6, 1e6}));  // past the pixel cap
}

TEST(LabelHeightTest, WrapsAtTheWidth) {
  // Six wide characters of 10 points in 25 points: two a line, three lines of 12.
  EXPECT_EQ(LabelHeight::getLabelHeightByWidth(25, "中文中文中文", ui::Font::systemFontOfSize(10)),
            36);
}

TEST(BundleImageTest, SdkImagesAndBarItems) {
  kittest::ScopedMainBundle bundle;
  auto back = TQColor::sdkImageNamed("TQ_nav_back");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->name(), "TQSDK.bundle/TQ_nav_back");
  EXPECT_TRUE(TQColor::sdkImageNamed("TQ_nav_back.png"));
  EXPECT_FALSE(TQColor::sdkImageNamed("no_such_image"));

  int taps = 0;
  // With a width of 0 the height of 30 is ignored as well, and the button takes both sides from
  // the image.
  auto item = Extension::itemWithTarget(nullptr, [&](ui::Control&) { ++taps; },
                                        "TQSDK.bundle/TQ_nav_back", "", {0, 30});
  auto button = std::dynamic_pointer_cast<ui::Button>(item->customView());
  ASSERT_TRUE(button);
  EXPECT_EQ(button->frame().size, back->size());  // width 0: the image's size
  button->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  EXPECT_EQ(taps, 1);
}

// The green image serves as a marker: comparing pointers with it shows whether a call left the
// view's image untouched.
class GameIconTest : public ::testing::Test {
 protected:
  kittest::ScopedMainBundle bundle;
  h5test::TestHomes homes;
  std::shared_ptr<ui::ImageView> view = std::make_shared<ui::ImageView>();
  ui::ImagePtr current = ui::Image::imageWithColor(ui::Color::greenColor(), {1, 1});
};

TEST_F(GameIconTest, TextThatIsNoUrlShowsThePlaceholderOrLeavesTheImage) {
  view->setImage(current);
  TQExtension::setGameIconWithUrlStr(view, "not a url", "");
  EXPECT_EQ(view->image(), current);
  // An empty address is not a URL either, but here a placeholder is named, so it replaces the
  // current image.
  TQExtension::setGameIconWithUrlStr(view, "", "TQ_nav_back");
  ASSERT_TRUE(view->image());
  EXPECT_EQ(view->image()->name(), "TQSDK.bundle/TQ_nav_back");
}

TEST_F(GameIconTest, UrlShowsThePlaceholderThenTheLoadedImage) {
  std::ifstream in(std::string(H5_RESOURCES_DIR) + "/TQSDK.bundle/TQ_nav_back@2x.png",
                   std::ios::binary);
  ns::Data png((std::istreambuf_iterator<char>(in)), {});
  testkit::FakeImageServer server;
  server.addImage("/icon.png", png);

  view->setImage(current);
  TQExtension::setGameIconWithUrlStr(view, server.url("/icon.png"), "TQ_nav_back");
  ASSERT_TRUE(view->image());
  EXPECT_EQ(view->image()->name(), "TQSDK.bundle/TQ_nav_back");  // placeholder at once
  // The pointer is kept so that the wait ends as soon as any other image is set; the checks after
  // it then confirm which one arrived.
  auto placeholder = view->image();
  ASSERT_TRUE(ns::RunLoop::main()->runUntil([&] { return view->image() != placeholder; },
                                            std::chrono::seconds(10)));
  ASSERT_TRUE(view->image());
  // Size times scale gives the width in pixels, so the check holds whichever scale the downloaded
  // image was given.
  EXPECT_EQ(view->image()->size().width * view->image()->scale(), 24);
  EXPECT_EQ(server.requestCount("/icon.png"), 1u);
}

}  // namespace
