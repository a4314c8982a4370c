/*
 * Checks a progress HUD on a driven clock: when it shows and hides, which indicator each mode
 * picks, how colours and layout constraints come out, and what the progress views draw. The
 * fixture puts a 320 x 480 host in a window, and makeHUD hands out HUDs whose endings are counted
 * through both the completion block and the delegate. Timing tests advance the clock to just
 * before a limit and then onto it, so they fail if the HUD acts early or late. The drawing tests
 * need no window: Canvas gives a view a bitmap to draw into and turns chosen pixels into letters.
 */
#include <gtest/gtest.h>

#include "platform/graphics/BitmapContext.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Appearance.h"
#include "platform/uikit/Control.h"
#include "platformsdk/uikit/TQProgressHUD.h"
#include "testing/UiDriver.h"

namespace {

using ui::Color;

// Counts instead of setting a flag, so a hide that reports twice is caught.
struct HiddenRecorder : TQProgressHUDDelegate {
  int hidden = 0;
  void hudWasHidden(TQProgressHUD&) override { ++hidden; }
};

class ProgressHUDTest : public ::testing::Test {
 protected:
  ProgressHUDTest() {
    window = ui.showWindow();
    host = ui::make<ui::View>(cg::Rect{0, 0, 320, 480});
    window->addSubview(host);
  }
  // A HUD on the host whose completion block and delegate are counted.
  std::shared_ptr<TQProgressHUD> makeHUD() {
    auto hud = TQProgressHUD::initWithView(host);
    // With removal on, leaving the host is the sign that a hide has really ended; inTree relies on
    // this.
    hud->setRemoveFromSuperViewOnHide(true);
    // The block points back at the fixture, so it must not run after the fixture is gone.
    hud->setCompletionBlock([this] { ++completions; });
    hud->setDelegate(recorder);
    host->addSubview(hud);
    return hud;
  }
  bool inTree(const std::shared_ptr<TQProgressHUD>& hud) const { return hud->superview() == host; }
  // The gap constants in the order the HUD keeps its constraints; the tests compare the whole
  // list, so order and number matter as well as the values.
  std::vector<double> paddings(const TQProgressHUD& hud) const {
    std::vector<double> out;
    for (const auto& c : hud.paddingConstraints()) out.push_back(c->constant);
    return out;
  }

  testkit::UiDriver ui;
  std::shared_ptr<ui::Window> window;
  ui::ViewPtr host;
  int completions = 0;
  std::shared_ptr<HiddenRecorder> recorder = std::make_shared<HiddenRecorder>();
};

TEST_F(ProgressHUDTest, DefaultHUDFromTheClassMethods) {
  auto hud = TQProgressHUD::showHUDAddedTo(host, true);
  ASSERT_TRUE(hud);
  ui.settle();
  EXPECT_EQ(host->subviews().back(), hud);
  EXPECT_EQ(hud->frame(), host->bounds());
  EXPECT_TRUE(hud->removeFromSuperViewOnHide());
  EXPECT_EQ(hud->alpha(), 1);

  auto spinner = std::dynamic_pointer_cast<ui::ActivityIndicatorView>(hud->indicator());
  ASSERT_TRUE(spinner);
  EXPECT_TRUE(spinner->isAnimating());
  EXPECT_EQ(spinner->color(), hud->contentColor());
  EXPECT_EQ(hud->contentColor(), Color::labelColor().colorWithAlphaComponent(0.7));
  // The unused button has no size, so it adds nothing to the bezel height checked below.
  EXPECT_EQ(hud->button()->intrinsicContentSize(), (cg::Size{0, 0}));
  EXPECT_EQ(paddings(*hud), (std::vector<double>{0, 0, 0, 0, 0}));
  ASSERT_TRUE(hud->bezelView()->effectView());
  EXPECT_EQ(
      std::static_pointer_cast<ui::BlurEffect>(hud->bezelView()->effectView()->effect())->style,
      ui::BlurEffectStyle::SystemThickMaterial);
  EXPECT_EQ(hud->backgroundView()->style(), TQBackgroundViewStyle::SolidColor);
  EXPECT_EQ(hud->backgroundView()->backgroundColor(), Color::clearColor());
  EXPECT_EQ(hud->bezelView()->layer()->cornerRadius, 5.0);

  // The bezel wraps the spinner with the 20-point margin on every side, centred in the host.
  const cg::Size s = spinner->intrinsicContentSize();
  EXPECT_EQ(spinner->frame(), (cg::Rect{20, 20, s.width, s.height}));
  // The 40 is the 20-point margin taken twice, once for each side.
  EXPECT_EQ(hud->bezelView()->bounds().size, (cg::Size{s.width + 40, s.height + 40}));
  EXPECT_EQ(hud->bezelView()->center(), (cg::Point{160, 240}));

  // The fade out takes 0.3 s, then the HUD leaves the host; nothing is left to hide after that.
  EXPECT_TRUE(TQProgressHUD::hideHUDForView(host, true));
  ui.advance(0.29);
  EXPECT_TRUE(inTree(hud));
  ui.advance(0.01);
  EXPECT_FALSE(inTree(hud));
  EXPECT_EQ(hud->alpha(), 0);
  EXPECT_FALSE(TQProgressHUD::hideHUDForView(host, true));
  EXPECT_FALSE(TQProgressHUD::hideHUDForView(nullptr, true));
}

// The search takes the most recently added HUD that has not finished. Each hide therefore uncovers
// the one before it, and the third call finds none and returns false.
TEST_F(ProgressHUDTest, HideFindsTheLatestUnfinishedHUD) {
  auto first = TQProgressHUD::showHUDAddedTo(host, false);
  auto second = TQProgressHUD::showHUDAddedTo(host, false);
  EXPECT_EQ(TQProgressHUD::HUDForView(host), second);
  EXPECT_TRUE(TQProgressHUD::hideHUDForView(host, false));
  EXPECT_FALSE(inTree(second));
  EXPECT_TRUE(inTree(first));
  EXPECT_TRUE(TQProgressHUD::hideHUDForView(host, false));
  EXPECT_FALSE(inTree(first));
  EXPECT_FALSE(TQProgressHUD::hideHUDForView(host, false));
}

TEST_F(ProgressHUDTest, HideDuringGraceTimeNeverShows) {
  auto hud = makeHUD();
  hud->setGraceTime(0.5);
  hud->showAnimated(true);
  ui.advance(0.2);
  EXPECT_FALSE(hud->isShowing());
  EXPECT_EQ(hud->alpha(), 0);
  hud->hideAnimated(true);  // not visible yet: ends at once, without animation
  EXPECT_FALSE(inTree(hud));
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(recorder->hidden, 1);
  // Runs past the 0.5 s at which the grace time would have ended: the hide must have cancelled the
  // pending show, and the completion must not run again.
  ui.advance(1);
  EXPECT_FALSE(hud->isShowing());
  EXPECT_EQ(completions, 1);

  // The counterpart without a hide: nothing shows at 0.49 s, and the HUD appears at 0.5 s.
  auto later = makeHUD();
  later->setGraceTime(0.5);
  later->showAnimated(false);
  ui.advance(0.49);
  EXPECT_FALSE(later->isShowing());
  ui.advance(0.01);
  EXPECT_TRUE(later->isShowing());
  EXPECT_EQ(later->bezelView()->alpha(), 1);
}

// The hide is asked for at 0.2 s but the HUD has to stay for 1.0 s, so it is still there at 0.2 +
// 0.79 = 0.99 s and gone at 1.0 s.
TEST_F(ProgressHUDTest, MinimumShowTimeDelaysTheHide) {
  auto hud = makeHUD();
  hud->setMinShowTime(1.0);
  hud->showAnimated(false);
  ui.advance(0.2);
  hud->hideAnimated(false);
  // The HUD counts as finished from the moment of the request, so HUDForView passes over it
  // although it is still in the host.
  EXPECT_TRUE(hud->hasFinished());
  EXPECT_EQ(TQProgressHUD::HUDForView(host), nullptr);
  ui.advance(0.79);
  EXPECT_TRUE(inTree(hud));
  ui.advance(0.01);
  EXPECT_FALSE(inTree(hud));
  EXPECT_EQ(completions, 1);

  // A show request during the wait cancels it.
  auto again = makeHUD();
  again->setMinShowTime(1.0);
  again->showAnimated(false);
  again->hideAnimated(false);
  again->showAnimated(false);
  // Well past the 1.0 s at which the cancelled hide would have run.
  ui.advance(2);
  EXPECT_TRUE(inTree(again));
  EXPECT_TRUE(again->isShowing());
}

TEST_F(ProgressHUDTest, DelayedHideKeepsOnlyTheLastDelay) {
  auto hud = makeHUD();
  hud->showAnimated(false);
  hud->hideAnimated(false, 1);
  hud->hideAnimated(false, 2);
  ui.advance(1.5);
  EXPECT_TRUE(inTree(hud));
  ui.advance(0.5);
  EXPECT_FALSE(inTree(hud));

  auto shown = makeHUD();
  shown->showAnimated(false);
  shown->hideAnimated(false, 1);
  ui.advance(0.5);
  shown->showAnimated(false);  // showing again cancels the pending hide
  // The clock reaches 2.5 s, beyond the 1 s mark of the cancelled hide.
  ui.advance(2);
  EXPECT_TRUE(inTree(shown));
}

// The hide starts at 0.3 s and the new show at 0.4 s, inside the fade. The hide still reports its
// end once to the block and once to the delegate, but the HUD stays in the host and is fully
// opaque again.
TEST_F(ProgressHUDTest, ShowDuringAnimatedHideStillEndsTheHide) {
  auto hud = makeHUD();
  hud->showAnimated(true);
  ui.advance(0.3);
  hud->hideAnimated(true);
  ui.advance(0.1);
  hud->showAnimated(true);
  ui.advance(0.5);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(recorder->hidden, 1);
  EXPECT_TRUE(inTree(hud));
  EXPECT_EQ(hud->alpha(), 1);
  EXPECT_EQ(hud->bezelView()->alpha(), 1);
}

TEST_F(ProgressHUDTest, ZoomAnimationScalesTheBezel) {
  auto hud = makeHUD();
  hud->setAnimationType(TQProgressHUDAnimation::Zoom);
  hud->showAnimated(true);
  // The transform reads as its end value as soon as an animation starts: identity on the way in,
  // and half size right after the hide below, before the clock has moved.
  EXPECT_TRUE(cg::AffineTransformIsIdentity(hud->bezelView()->transform()));
  ui.advance(0.3);
  hud->hideAnimated(true);
  EXPECT_EQ(hud->bezelView()->transform().a, 0.5);  // zoom out on the way out
  ui.advance(0.3);
  EXPECT_FALSE(inTree(hud));
}

TEST_F(ProgressHUDTest, ModesPickTheirIndicators) {
  auto hud = makeHUD();
  hud->setMode(TQProgressHUDMode::AnnularDeterminate);
  auto round = std::dynamic_pointer_cast<TQRoundProgressView>(hud->indicator());
  ASSERT_TRUE(round);
  EXPECT_TRUE(round->isAnnular());
  EXPECT_EQ(round->backgroundTintColor(), hud->contentColor()->colorWithAlphaComponent(0.1));
  // Both round modes share one view, so the change keeps the object and its annular flag.
  hud->setMode(TQProgressHUDMode::Determinate);
  EXPECT_EQ(hud->indicator(), round);
  EXPECT_TRUE(round->isAnnular());
  EXPECT_EQ(round->superview(), hud->bezelView());

  // Set while the round view is in use; the bar made by the next mode change must start from this
  // value.
  hud->setProgress(0.25f);
  hud->setMode(TQProgressHUDMode::DeterminateHorizontalBar);
  auto bar = hud->indicator();
  EXPECT_EQ(round->superview(), nullptr);
  EXPECT_EQ(std::dynamic_pointer_cast<TQBarProgressView>(bar)->progress(), 0.25f);
  hud->setMode(TQProgressHUDMode::DeterminateHorizontalBar);
  EXPECT_EQ(hud->indicator(), bar);
  hud->setMode(TQProgressHUDMode::Text);
  EXPECT_EQ(hud->indicator(), nullptr);
  EXPECT_EQ(bar->superview(), nullptr);
  // Text mode dropped the bar, so coming back builds a new one. The old bar is still held by the
  // test, so the new one cannot have its address and the comparison means something.
  hud->setMode(TQProgressHUDMode::DeterminateHorizontalBar);
  EXPECT_NE(hud->indicator(), bar);

  auto custom = ui::make<ui::View>(cg::Rect{0, 0, 30, 30});
  hud->setCustomView(custom);
  hud->setMode(TQProgressHUDMode::CustomView);
  EXPECT_EQ(hud->indicator(), custom);
  EXPECT_EQ(custom->tintColor(), hud->contentColor());

  // A later colour change has to reach views that are already in place, the custom view included.
  hud->setContentColor(Color::redColor());
  EXPECT_EQ(hud->label()->textColor(), Color::redColor());
  EXPECT_EQ(custom->tintColor(), Color::redColor());
}

// Colours set through an appearance proxy for views inside the HUD win over the HUD's content
// colour. Properties without a matching proxy still follow it, which is why the content colour is
// red and the proxies are not.
TEST_F(ProgressHUDTest, AppearanceProxyColoursInsideTheHUDStand) {
  ui::appearanceWhenContainedIn("UIActivityIndicatorView", "TQProgressHUD")
      .setColor("color", Color::blueColor());
  ui::appearanceWhenContainedIn("TQRoundProgressView", "TQProgressHUD")
      .setColor("progressTintColor", Color::greenColor());
  ui::appearanceWhenContainedIn("TQBarProgressView", "TQProgressHUD")
      .setColor("lineColor", Color::blueColor());
  // Registered for a different container, so the bar's progress colour must stay the red content
  // colour.
  ui::appearanceWhenContainedIn("TQBarProgressView", "OtherHUD")
      .setColor("progressColor", Color::blueColor());
  auto hud = makeHUD();
  hud->setContentColor(Color::redColor());
  auto spinner = std::dynamic_pointer_cast<ui::ActivityIndicatorView>(hud->indicator());
  ASSERT_TRUE(spinner);
  EXPECT_EQ(spinner->color(), Color::blueColor());
  hud->setMode(TQProgressHUDMode::Determinate);
  auto round = std::dynamic_pointer_cast<TQRoundProgressView>(hud->indicator());
  ASSERT_TRUE(round);
  EXPECT_EQ(round->progressTintColor(), Color::greenColor());
  // No proxy names this property, so it is the content colour at a tenth of its opacity.
  EXPECT_EQ(round->backgroundTintColor(), Color::redColor().colorWithAlphaComponent(0.1));
  hud->setMode(TQProgressHUDMode::DeterminateHorizontalBar);
  auto bar = std::dynamic_pointer_cast<TQBarProgressView>(hud->indicator());
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->lineColor(), Color::blueColor());
  EXPECT_EQ(bar->progressColor(),
            Color::redColor());  // a proxy of another container does not count
  // The proxies are global and outlive the HUD; left in place they would colour the views of later
  // tests.
  ui::resetAppearancesForTesting();
}

TEST_F(ProgressHUDTest, LabelsTakeTheFourPointGapOnlyWithText) {
  auto hud = makeHUD();
  hud->showAnimated(false);
  ui.settle();
  hud->label()->setText("Loading");
  hud->showAnimated(false);  // a new show lays the texts out again
  ui.settle();
  // Spinner-label, label-details, details-button, button-spacer, spinner above the first.
  EXPECT_EQ(paddings(*hud), (std::vector<double>{0, 4, 0, 0, 0}));
  const cg::Rect spinner = hud->indicator()->frame();
  const cg::Rect label = hud->label()->frame();
  // The second gap, 4 points, is the one between the spinner's lower edge and the label.
  EXPECT_DOUBLE_EQ(label.origin.y, spinner.origin.y + spinner.size.height + 4);
  // The margins of 20 above and below, the spinner, one gap and the label; the empty details label
  // and button add nothing.
  EXPECT_DOUBLE_EQ(hud->bezelView()->bounds().size.height,
                   40 + spinner.size.height + 4 + label.size.height);

  hud->detailsLabel()->setText("details");
  hud->button()->setTitle("Cancel", ui::ControlStateNormal);
  // The button now has a title and a target; the default HUD's button, with neither, has zero
  // size.
  hud->button()->addTarget(
      nullptr, [](ui::Control&) {}, ui::ControlEventTouchUpInside);
  hud->setMode(TQProgressHUDMode::Text);
  ui.settle();
  // Without a spinner there are four gaps instead of five. The details text and the button now
  // have content, so each brings its 4 points.
  EXPECT_EQ(paddings(*hud), (std::vector<double>{0, 4, 4, 0}));
}

TEST_F(ProgressHUDTest, MinSizeSquareAndOffsetShapeTheBezel) {
  auto hud = makeHUD();
  hud->setMode(TQProgressHUDMode::Text);
  hud->label()->setText("Saved");
  // The square takes the longer side: a minimum of 150 x 60 becomes 150 x 150.
  hud->setMinSize({150, 60});
  hud->setSquare(true);
  hud->setOffset({0, 1000});  // pushed down, but the margin holds
  ui.settle();
  EXPECT_EQ(hud->bezelView()->bounds().size, (cg::Size{150, 150}));
  // An offset of 1000 would push the bezel out of the host. It stops 20 points above the lower
  // edge, and half its height is 75, so the centre is at 480 - 20 - 75 = 385.
  EXPECT_EQ(hud->bezelView()->center(), (cg::Point{160, 480 - 20 - 75}));
  bool hasSquare = false;
  // One matching constraint is enough: height tied to width at priority 997, which lets it give
  // way to stronger ones.
  for (const auto& c : hud->bezelConstraints())
    hasSquare |= c->firstAttribute == ui::LayoutAttribute::Height &&
                 c->secondAttribute == ui::LayoutAttribute::Width && c->priority == 997;
  EXPECT_TRUE(hasSquare);
}

TEST_F(ProgressHUDTest, ProgressObjectFeedsTheIndicatorWhileShown) {
  auto hud = makeHUD();
  hud->setMode(TQProgressHUDMode::AnnularDeterminate);
  auto progress = ns::Progress::create(10);
  hud->setProgressObject(progress);
  hud->showAnimated(false);
  progress->setCompletedUnitCount(4);
  // The progress object is read on display link ticks, so the clock has to move before 4 of 10
  // units appear as 0.4.
  ui.advance(0.05);
  EXPECT_FLOAT_EQ(std::static_pointer_cast<TQRoundProgressView>(hud->indicator())->progress(),
                  0.4f);
  hud->hideAnimated(false);
  // Hiding must drop the link, or it would go on ticking for a HUD that is no longer shown.
  EXPECT_EQ(hud->progressObjectDisplayLink(), nullptr);
}

TEST_F(ProgressHUDTest, MotionEffectsFollowTheFlag) {
  auto hud = makeHUD();
  hud->setDefaultMotionEffectsEnabled(true);
  ASSERT_EQ(hud->bezelView()->motionEffects().size(), 1u);
  // Showing must not add a second effect beside the one the flag installed.
  hud->showAnimated(false);
  EXPECT_EQ(hud->bezelView()->motionEffects().size(), 1u);
  hud->setDefaultMotionEffectsEnabled(false);
  EXPECT_TRUE(hud->bezelView()->motionEffects().empty());
}

// Renders a progress view in its own coordinates and reads pixels back as colours.
class Canvas {
 public:
  Canvas(double w, double h)
      : context_(cg::BitmapContext::create(static_cast<std::size_t>(w), static_cast<std::size_t>(h),
                                           cg::BitmapDisplayAlpha)) {
    // Turns the bitmap's upward y axis into the downward one of views. A point y lands at h - y,
    // so with h = 20 the top of the view, y = 0, is drawn at 20, the bitmap's upper edge, and at()
    // can use view coordinates.
    context_->translateCTM(0, h);
    context_->scaleCTM(1, -1);
  }
  cg::BitmapContext& context() { return *context_; }
  // 'r', 'b' for a mostly red or blue pixel, '.' for an empty one, '?' otherwise.
  char at(int x, int y) const {
    // Four bytes to a pixel, and bytesPerRow instead of width * 4 because rows may be padded. The
    // position is not checked, so x and y must lie inside the bitmap.
    const std::uint8_t* p = context_->data() +
                            static_cast<std::size_t>(y) * context_->bytesPerRow() +
                            static_cast<std::size_t>(x) * 4;
    if (p[3] == 0) return '.';
    // The bytes are in the order blue, green, red, alpha. The wide limits leave room for small
    // differences in colour.
    if (p[2] > 200 && p[0] < 50) return 'r';
    if (p[0] > 200 && p[2] < 50) return 'b';
    return '?';
  }

 private:
  std::unique_ptr<cg::BitmapContext> context_;
};

// The samples at x = 1 and 118 fall on the outline and the six between them inside it. At 0.5 the
// fill ends around the middle, x = 60, so 58 is red and 62 still empty; at 1 all six are red.
TEST(ProgressViewDrawingTest, BarFillsFromTheLeftInsideItsOutline) {
  struct Case {
    float progress;
    std::string row;  // the middle row at x = 1, 6, 30, 58, 62, 90, 112, 118
  } cases[] = {
      {0, "b......b"},
      {0.5f, "brrr...b"},
      {1, "brrrrrrb"},
  };
  for (const auto& c : cases) {
    TQBarProgressView bar;  // 120 x 20
    bar.setProgressColor(Color::redColor());
    bar.setLineColor(Color::blueColor());
    bar.setProgress(c.progress);
    Canvas canvas(120, 20);
    bar.drawInContext(canvas.context());
    std::string row;
    for (int x : {1, 6, 30, 58, 62, 90, 112, 118}) row += canvas.at(x, 10);
    EXPECT_EQ(row, c.row) << c.progress;
  }
}

// The centre of the 37 x 37 view is at 18.5, so (30, 6) lies in the first quarter clockwise from
// the top and (6, 30) in the third. At 0.25 only the first turns red; at 0 both show the
// background ring.
TEST(ProgressViewDrawingTest, AnnularRingShowsProgressClockwiseFromTheTop) {
  for (float progress : {0.0f, 0.25f}) {
    TQRoundProgressView round;  // 37 x 37
    round.setAnnular(true);
    round.setProgressTintColor(Color::redColor());
    round.setBackgroundTintColor(Color::blueColor());
    round.setProgress(progress);
    Canvas canvas(37, 37);
    round.drawInContext(canvas.context());
    // On the ring: upper right (inside the first quarter), lower left; and the empty centre.
    const std::string seen{canvas.at(30, 6), canvas.at(6, 30), canvas.at(18, 18)};
    EXPECT_EQ(seen, progress > 0 ? "rb." : "bb.") << progress;
  }

  // At twice the size: the arc of a quarter ends at three o'clock heading down, and its square cap
  // reaches half the line width (2 pixels) past the end, over the background ring.
  TQRoundProgressView round;
  round.setAnnular(true);
  round.setProgressTintColor(Color::redColor());
  round.setBackgroundTintColor(Color::blueColor());
  round.setProgress(0.25f);
  Canvas canvas(74, 74);
  // Applied on top of the canvas's flip, so 37 points cover the 74 pixels. Three o'clock is then
  // at y = 37: row 36 is still arc, row 38 lies in the cap that ends at 39, and row 40 is past it.
  canvas.context().scaleCTM(2, 2);
  round.drawInContext(canvas.context());
  EXPECT_EQ(canvas.at(71, 36), 'r');  // the arc's last row
  EXPECT_EQ(canvas.at(71, 38), 'r');  // the cap
  EXPECT_EQ(canvas.at(71, 40), 'b');  // the background ring after it
}

}  // namespace
