/*
 * Builds small view trees with known layout mistakes, runs the layout audit on them and compares
 * the rules it reports with the rules each case expects. A case is a row of a table: its function
 * draws on a white window in front, the driver lets the screen settle, and the audit then checks
 * what is showing. Rows that expect nothing matter as much as the others, since they pin down what
 * the audit must tolerate. A separate test fixes the exact wording of one finding. Screen size,
 * safe area and registered expectations are shared state, so the tests set or clear them
 * themselves.
 */
#include "testing/LayoutAudit.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/uikit/Button.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/TextField.h"
#include "testing/UiDriver.h"

namespace {

using testkit::LayoutAudit;
using testkit::LayoutRule;

// The label is returned after it has joined the parent, so a case can still change its font, line
// count or line-break mode before the screen settles.
std::shared_ptr<ui::Label> label(ui::View& parent, cg::Rect frame, const std::string& text,
                                 double size = 17, ui::Color color = ui::Color::blackColor()) {
  auto l = std::make_shared<ui::Label>(frame);
  l->setText(text);
  l->setFont(ui::Font::systemFontOfSize(size));
  l->setTextColor(color);
  parent.addSubview(l);
  return l;
}

std::shared_ptr<ui::Button> button(ui::View& parent, cg::Rect frame, const std::string& title) {
  auto b = std::make_shared<ui::Button>(frame);
  b->setTitle(title, ui::ControlStateNormal);
  // White on this purple has a contrast of about 6.5:1, enough for text of any size. The title
  // colour is left to the caller.
  b->setBackgroundColor(ui::Color::colorWithRed(0x61 / 255.0, 0x37 / 255.0, 0xE7 / 255.0, 1));
  parent.addSubview(b);
  return b;
}

// On a white ground a higher level means less contrast: 0.5 gives about 4:1, 0.6 about 2.8:1.
ui::Color grey(double level) { return ui::Color::colorWithRed(level, level, level, 1); }

// `expected` holds rules, not findings: two findings of one rule count once, and an empty set
// means the audit must stay silent.
struct Case {
  const char* name;
  std::function<void(ui::View& root)> build;
  std::set<LayoutRule> expected;
};

// GoogleTest finds this overload by argument type and prints the case's name in failures instead
// of the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// A white full-screen window in front: each case draws a small tree on it.
class LayoutAuditTest : public ::testing::TestWithParam<Case> {};

TEST_P(LayoutAuditTest, FindsWhatTheFixtureGetsWrong) {
  testkit::UiDriver ui;
  ui::Screen::mainScreen()->setBounds({{0, 0}, {375, 812}});
  // The insets run top, left, bottom, right, so the safe area spans y = 44 to 778. A label at y =
  // 10 starts above it, while a button from 700 to 750 lies inside.
  ui::Screen::mainScreen()->setSafeAreaInsets({44, 0, 34, 0});
  // The result is dropped on purpose: image names missed before this case must not count as its
  // findings.
  ui::Image::takeMissingNames();
  auto window = ui.showWindow();
  window->setBackgroundColor(ui::Color::whiteColor());
  GetParam().build(*window);
  ui.settle();
  auto findings = LayoutAudit::check("fixture");
  // Expectations outlive the check, so they go only after it has read them and before another case
  // runs.
  LayoutAudit::clearExpectations();
  std::set<LayoutRule> found;
  for (const auto& f : findings) found.insert(f.rule);
  EXPECT_EQ(found, GetParam().expected) << LayoutAudit::report(findings);
}

const Case kCases[] = {
    {"Clean",
     [](ui::View& root) {
       label(root, {20, 100, 200, 30}, "充值中心 Paylane");
       button(root, {20, 700, 335, 50}, "立即支付")->setTitleColor(ui::Color::whiteColor(), 0);
       auto field = std::make_shared<ui::TextField>(cg::Rect{20, 200, 335, 44});
       field->setPlaceholder("请输入用户名");
       field->setFont(ui::Font::systemFontOfSize(15));
       root.addSubview(field);
     },
     {}},
    {"ClippedSingleLine", [](ui::View& root) { label(root, {20, 100, 40, 30}, "Paylane"); },
     {LayoutRule::ClippedText}},
    {"ChosenTruncationIsAllowed",
     [](ui::View& root) {
       // Fifteen full-width characters at 17 pt need about 255 pt and have 100. The text is cut as
       // in the case above, but here the label asks for a truncating mode itself.
       label(root, {20, 100, 100, 30}, "一个很长很长很长很长的商品名称")
           ->setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
     },
     {}},
    {"WrappedLinesPastTheHeight",
     [](ui::View& root) {
       // With 0 the label may use as many lines as it needs. A line at 17 pt is about 20 pt high,
       // so a height of 22 holds one, and the text needs more at this width.
       auto l = label(root, {20, 100, 100, 22}, "满100减20元可用，有效期至年底，仅限本游戏");
       l->setNumberOfLines(0);
     },
     {LayoutRule::ClippedText}},
    {"PlaceholderTooLong",
     [](ui::View& root) {
       auto field = std::make_shared<ui::TextField>(cg::Rect{20, 200, 100, 44});
       field->setPlaceholder("请输入您的身份证号码");
       root.addSubview(field);
     },
     {LayoutRule::ClippedText}},
    {"CutByAClippingContainer",
     [](ui::View& root) {
       // The label fits its own frame, but that frame runs from 40 to 100 inside a card 80 wide.
       // Only 40 pt stay visible, and the two Chinese characters alone take about 34.
       auto card = std::make_shared<ui::View>(cg::Rect{20, 100, 80, 40});
       card->setClipsToBounds(true);
       root.addSubview(card);
       label(*card, {40, 5, 60, 30}, "优惠0%");
     },
     {LayoutRule::ClippedText}},
    {"TextsDrawnOverEachOther",
     [](ui::View& root) {
       // The frames cover y = 100 to 120 and 105 to 125, so they share 15 pt of height.
       label(root, {15, 100, 150, 20}, "60 gems");
       label(root, {15, 105, 150, 20}, "6.00元");
     },
     {LayoutRule::Overlap}},
    {"AnOpaqueCardHidesTheTextBelow",
     [](ui::View& root) {
       label(root, {15, 100, 150, 20}, "60 gems");
       // The card is added after the first label and covers it whole. Its own label lands at y =
       // 105 on the screen, the same place as in the overlap case, so only the opaque background
       // makes the difference.
       auto card = std::make_shared<ui::View>(cg::Rect{0, 80, 375, 100});
       card->setBackgroundColor(ui::Color::whiteColor());
       root.addSubview(card);
       label(*card, {15, 25, 150, 20}, "充值成功");
     },
     {}},
    {"WhiteOnWhite",
     [](ui::View& root) {
       // Made without the helper, which would put purple behind the title; here the white window
       // shows through.
       auto b = std::make_shared<ui::Button>(cg::Rect{20, 700, 335, 50});
       b->setTitle(std::string("立即支付"), ui::ControlStateNormal);  // a custom button's title is white
       root.addSubview(b);
     },
     {LayoutRule::Contrast}},
    {"LightGreyText", [](ui::View& root) { label(root, {20, 100, 200, 30}, "有效期", 14, grey(0.6)); },
     {LayoutRule::Contrast}},
    {"LargeTextNeedsOnlyThreeToOne",
     [](ui::View& root) { label(root, {20, 100, 200, 30}, "充值中心", 20, grey(0.5)); },
     {}},
    // Between the two thresholds (grey 0.5 gives about 4:1 on white, 0.54 about 3.5:1, 0.62
    // about 2.7:1): normal text needs 4.5:1, large text (18 pt, or 14 pt bold) 3:1.
    {"NormalTextAtFourToOne", [](ui::View& root) { label(root, {20, 100, 200, 30}, "有效期", 14, grey(0.5)); },
     {LayoutRule::Contrast}},
    {"SeventeenPointIsNotLargeText",
     [](ui::View& root) { label(root, {20, 100, 200, 30}, "充值中心", 17, grey(0.5)); },
     {LayoutRule::Contrast}},
    {"EighteenPointAtThreeAndAHalf",
     [](ui::View& root) { label(root, {20, 100, 200, 30}, "充值中心", 18, grey(0.54)); },
     {}},
    {"FourteenPointBoldAtThreeAndAHalf",
     [](ui::View& root) {
       // The helper sets a regular font, so the bold one replaces it on the returned label.
       label(root, {20, 100, 200, 30}, "充值中心", 14, grey(0.54))->setFont(ui::Font::boldSystemFontOfSize(14));
     },
     {}},
    {"ThirteenPointBoldIsNotLargeText",
     [](ui::View& root) {
       label(root, {20, 100, 200, 30}, "充值中心", 13, grey(0.54))->setFont(ui::Font::boldSystemFontOfSize(13));
     },
     {LayoutRule::Contrast}},
    {"LargeTextStillNeedsThreeToOne",
     [](ui::View& root) { label(root, {20, 100, 200, 40}, "充值中心", 24, grey(0.62)); },
     {LayoutRule::Contrast}},
    {"DisabledControlsAreExempt",
     [](ui::View& root) {
       // The same button as in the white-on-white case, except that it is disabled.
       auto b = std::make_shared<ui::Button>(cg::Rect{20, 700, 335, 50});
       b->setTitle(std::string("立即支付"), ui::ControlStateNormal);
       b->setEnabled(false);
       root.addSubview(b);
     },
     {}},
    {"SmallButton",
     [](ui::View& root) {
       auto b = button(root, {20, 100, 30, 30}, "");
       b->setImage(ui::Image::imageWithColor(ui::Color::blackColor(), {20, 20}), ui::ControlStateNormal);
     },
     {LayoutRule::TouchTarget}},
    {"AllowedSmallButton",
     [](ui::View& root) {
       // Smaller still than the button reported above, but its image carries a name.
       auto b = std::make_shared<ui::Button>(cg::Rect{20, 100, 30, 25});
       auto image = ui::Image::imageWithColor(ui::Color::blackColor(), {12, 20});
       image->setName("TQSDK.bundle/TQ_nav_back");
       b->setImage(image, ui::ControlStateNormal);
       root.addSubview(b);
     },
     {}},
    {"MissingArtwork", [](ui::View&) { ui::Image::imageNamed("no_such_artwork.png"); },
     {LayoutRule::Artwork}},
    {"TextOffTheScreen", [](ui::View& root) { label(root, {330, 100, 100, 30}, "返回游戏"); },
     {LayoutRule::OffScreen}},
    {"TextUnderTheNotch", [](ui::View& root) { label(root, {20, 10, 100, 30}, "充值中心"); },
     {LayoutRule::OffScreen}},
    {"EmptyValue",
     [](ui::View& root) {
       // Both labels are registered while the tree is built, before the audit runs; the empty one
       // is what the expected finding is about.
       auto name = label(root, {20, 100, 200, 30}, "");
       LayoutAudit::expectFilled(name, "the user name");
       auto id = label(root, {20, 140, 200, 30}, "ID: 10001");
       LayoutAudit::expectFilled(id, "the user id");
     },
     {LayoutRule::EmptyValue}},
};

// The case name becomes the end of the test's name, so it must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Rules, LayoutAuditTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LayoutAuditReport, ReadsLikeAReviewComment) {
  testkit::UiDriver ui;
  ui::Screen::mainScreen()->setBounds({{0, 0}, {375, 812}});
  ui::Screen::mainScreen()->setSafeAreaInsets({44, 0, 34, 0});
  auto window = ui.showWindow();
  window->setBackgroundColor(ui::Color::whiteColor());
  label(*window, {20, 100, 40, 30}, "Paylane");
  ui.settle();
  auto findings = LayoutAudit::check("checkout");
  // This one must stop the test, because the next check reads the first finding.
  ASSERT_EQ(findings.size(), 1u) << LayoutAudit::report(findings);
  // The width is what fails: 59.5 pt against 40, while the height of 20.4 fits in 30. The leading
  // word is the name given to the check.
  EXPECT_EQ(findings[0].describe(),
            "checkout: clipped text: UILabel \"Paylane\" at (20, 100, 40 x 30): the text does not fit: "
            "needs 59.5 x 20.4 pt, has 40 x 30; it is cut with an ellipsis (make the box larger, wrap it, or choose a "
            "truncating line-break mode)");
}

}  // namespace
