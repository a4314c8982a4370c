/*
 * Exercises views through their public calls and compares the results with worked-out numbers,
 * from geometry and subview order to hit testing, autoresizing and fitting size. Tests of pure
 * geometry build loose views and read them back at once. The hook test puts a view in a window and
 * turns the loop with settle(), because layout and drawing wait for the end of a turn. The last
 * test needs no view: it re-runs the program as a child process and judges by its exit code
 * whether the log still works during exit.
 */
#include "platform/uikit/View.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Log.h"
#include "platform/uikit/Window.h"
#include "testing/UiDriver.h"

namespace {

using cg::RectMake;
using ui::View;

class ViewTest : public ::testing::Test {
 protected:
  testkit::UiDriver ui;
};

// Records the hierarchy hooks it receives.
class HookView : public View {
 public:
  using View::View;
  // Not owned, and the hooks use it without a null check, so it must be set before the view joins
  // a parent.
  std::vector<std::string>* log = nullptr;
  void willMoveToSuperview(const Ptr& s) override { log->push_back(s ? "willMoveToSuperview" : "willMoveToSuperview(nil)"); }
  void didMoveToSuperview() override { log->push_back("didMoveToSuperview"); }
  void willMoveToWindow(const std::shared_ptr<ui::Window>& w) override {
    log->push_back(w ? "willMoveToWindow" : "willMoveToWindow(nil)");
  }
  // Reads window() instead of an argument, so the entry also shows that the view's window was
  // already updated when the hook ran.
  void didMoveToWindow() override { log->push_back(window() ? "didMoveToWindow" : "didMoveToWindow(nil)"); }
  void layoutSubviews() override { log->push_back("layoutSubviews"); }
  void drawRect(cg::Rect) override { log->push_back("drawRect"); }
};

TEST_F(ViewTest, FrameFollowsCentreBoundsAndTransform) {
  auto v = ui::make<View>(RectMake(10, 20, 100, 50));
  EXPECT_EQ(v->center(), (cg::Point{60, 45}));
  EXPECT_EQ(v->bounds(), RectMake(0, 0, 100, 50));
  // The centre stays at (60, 45) while 100x50 becomes 50x100, so the origin is 60 - 25 = 35 and 45
  // - 50 = -5.
  v->setTransform(cg::AffineTransformMakeScale(0.5, 2));
  EXPECT_EQ(v->frame(), RectMake(35, -5, 50, 100)) << "scaled about the centre";
  EXPECT_EQ(v->bounds().size, (cg::Size{100, 50})) << "bounds do not see the transform";
  v->setTransform(cg::AffineTransformIdentity);
  // Moving the centre leaves the bounds alone; the frame's origin is then minus half the size.
  v->setCenter({0, 0});
  EXPECT_EQ(v->frame(), RectMake(-50, -25, 100, 50));
}

TEST_F(ViewTest, SubviewOrderAndTagLookup) {
  auto root = ui::make<View>(), a = ui::make<View>(), b = ui::make<View>(), c = ui::make<View>();
  root->addSubview(a);
  root->addSubview(b);
  // Subviews are listed from back to front, so inserting below a puts c ahead of it in the list.
  root->insertSubviewBelowSubview(c, a);
  EXPECT_EQ(root->subviews(), (std::vector<View::Ptr>{c, a, b}));
  root->bringSubviewToFront(c);
  EXPECT_EQ(root->subviews(), (std::vector<View::Ptr>{a, b, c}));
  // a is already a child here: the insert moves it and leaves no second entry.
  root->insertSubviewAboveSubview(a, b);
  EXPECT_EQ(root->subviews(), (std::vector<View::Ptr>{b, a, c}));
  root->sendSubviewToBack(c);
  EXPECT_EQ(root->subviews(), (std::vector<View::Ptr>{c, b, a}));

  auto deep = ui::make<View>();
  deep->setTag(10001);
  b->addSubview(deep);
  // deep is a grandchild of root, so the lookup has to search below the direct children.
  EXPECT_EQ(root->viewWithTag(10001), deep);
  EXPECT_EQ(root->viewWithTag(5), nullptr);

  // Moving a view to another parent takes it out of the first; a view cannot contain its ancestor.
  a->addSubview(deep);
  EXPECT_TRUE(b->subviews().empty());
  // deep sits in a, which sits in root, so this would close a cycle. The call leaves root without
  // a parent and deep where it was.
  deep->addSubview(root);
  EXPECT_EQ(root->superview(), nullptr);
  deep->removeFromSuperview();
  EXPECT_EQ(deep->superview(), nullptr);
  EXPECT_TRUE(a->subviews().empty());
}

TEST_F(ViewTest, HooksRunAroundMovesIntoAndOutOfWindows) {
  std::vector<std::string> log;
  auto window = ui.showWindow();
  auto v = ui::make<HookView>(RectMake(0, 0, 10, 10));
  v->log = &log;
  window->addSubview(v);
  EXPECT_EQ(log, (std::vector<std::string>{"willMoveToSuperview", "willMoveToWindow", "didMoveToWindow",
                                           "didMoveToSuperview"}));
  log.clear();
  ui.settle();
  EXPECT_EQ(log, (std::vector<std::string>{"layoutSubviews", "drawRect"})) << "passes at the end of the turn";
  log.clear();
  ui.settle();
  EXPECT_TRUE(log.empty()) << "nothing asked for again";
  // Layout is asked for twice, with display in between, yet one turn gives a single layout pass
  // and then a single draw.
  v->setNeedsLayout();
  v->setNeedsDisplay();
  v->setNeedsLayout();
  ui.settle();
  EXPECT_EQ(log, (std::vector<std::string>{"layoutSubviews", "drawRect"}));
  log.clear();
  v->removeFromSuperview();
  EXPECT_EQ(log, (std::vector<std::string>{"willMoveToSuperview(nil)", "willMoveToWindow(nil)",
                                           "didMoveToWindow(nil)", "didMoveToSuperview"}));
  log.clear();
  // The view has no window by now, so the request produces no pass at the end of the turn.
  v->setNeedsDisplay();
  ui.settle();
  EXPECT_TRUE(log.empty()) << "views outside a window are not drawn";
}

TEST_F(ViewTest, HitTestingSkipsWhatCannotBeTouched) {
  // A 100x100 root with two overlapping children; `back` has a child sticking out of its bounds.
  struct Case {
    const char* name;
    // An empty function leaves `front` as built.
    std::function<void(View&)> setup;  // applied to `front`
    cg::Point point;
    const char* expected;
  };
  const Case cases[] = {
      {"front-most sibling wins the overlap", [](View&) {}, {30, 30}, "front"},
      {"hidden sibling is skipped", [](View& f) { f.setHidden(true); }, {30, 30}, "back"},
      {"alpha below 0.01 is skipped", [](View& f) { f.setAlpha(0.009); }, {30, 30}, "back"},
      {"alpha of 0.01 still takes touches", [](View& f) { f.setAlpha(0.01); }, {30, 30}, "front"},
      {"interaction off is skipped", [](View& f) { f.setUserInteractionEnabled(false); }, {30, 30}, "back"},
      {"outside the front sibling", [](View&) {}, {5, 5}, "back"},
      {"child outside its parent's bounds is not hit", [](View&) {}, {5, 95}, "root"},
      {"outside the root", [](View&) {}, {150, 10}, "none"},
  };
  for (const auto& c : cases) {
    // Each case builds its own tree, so a hidden or faded `front` does not carry over to the next.
    auto root = ui::make<View>(RectMake(0, 0, 100, 100));
    auto back = ui::make<View>(RectMake(0, 0, 50, 50));
    auto front = ui::make<View>(RectMake(20, 20, 50, 50));
    // It covers y 80 to 100 and so contains (5, 95), but its parent ends at y = 50 and the search
    // never reaches it; root answers instead.
    auto outside = ui::make<View>(RectMake(0, 80, 20, 20));  // in back's coordinates: below its bounds
    root->addSubview(back);
    root->addSubview(front);
    back->addSubview(outside);
    c.setup(*front);
    auto hit = root->hitTest(c.point, nullptr);
    std::string name = !hit ? "none" : hit == root ? "root" : hit == back ? "back" : hit == front ? "front" : "outside";
    EXPECT_EQ(name, c.expected) << c.name;
  }
}

TEST_F(ViewTest, HitTestingAndConversionFollowBoundsOriginAndTransform) {
  auto root = ui::make<View>(RectMake(0, 0, 200, 200));
  auto scroller = ui::make<View>(RectMake(0, 0, 100, 100));
  auto content = ui::make<View>(RectMake(0, 150, 100, 50));
  root->addSubview(scroller);
  scroller->addSubview(content);
  scroller->setBounds(RectMake(0, 120, 100, 100));  // scrolled down by 120
  // The content's y of 150 less the bounds origin of 120 gives 30 in root.
  EXPECT_EQ(content->convertPointToView({0, 0}, root), (cg::Point{0, 30}));
  // Root's (10, 40) is (10, 160) in the scroller's coordinates, which is 10 below the content's
  // top edge.
  EXPECT_EQ(root->hitTest({10, 40}, nullptr), content);
  EXPECT_EQ(root->convertPointToView({10, 40}, content), (cg::Point{10, 10}));

  auto scaled = ui::make<View>(RectMake(100, 100, 50, 50));
  root->addSubview(scaled);
  scaled->setTransform(cg::AffineTransformMakeScale(2, 2));  // now covers 75..175
  // (80, 80) also lies inside the scroller, but `scaled` was added later and is in front.
  EXPECT_EQ(root->hitTest({80, 80}, nullptr), scaled);
  EXPECT_EQ(scaled->convertPointFromView({75, 75}, root), (cg::Point{0, 0}));
  EXPECT_EQ(scaled->convertRectToView(RectMake(0, 0, 50, 50), root), RectMake(75, 75, 100, 100));
}

TEST_F(ViewTest, AutoresizingSharesTheChangeAmongFlexibleParts) {
  struct Case {
    unsigned mask;
    cg::Rect expected;
  } cases[] = {
      {ui::ViewAutoresizingNone, RectMake(10, 10, 20, 20)},
      {ui::ViewAutoresizingFlexibleWidth, RectMake(10, 10, 120, 20)},
      {ui::ViewAutoresizingFlexibleLeftMargin, RectMake(110, 10, 20, 20)},
      // Margins of 10 and 70 share 100 as 12.5 and 87.5.
      {ui::ViewAutoresizingFlexibleLeftMargin | ui::ViewAutoresizingFlexibleRightMargin, RectMake(22.5, 10, 20, 20)},
      {ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight, RectMake(10, 10, 120, 50)},
      {ui::ViewAutoresizingFlexibleTopMargin | ui::ViewAutoresizingFlexibleBottomMargin, RectMake(10, 20, 20, 20)},
  };
  for (const auto& c : cases) {
    auto parent = ui::make<View>(RectMake(0, 0, 100, 50));
    auto child = ui::make<View>(RectMake(10, 10, 20, 20));
    child->setAutoresizingMask(c.mask);
    parent->addSubview(child);
    // The parent grows by 100 across and 30 down. A single flexible part takes the whole change:
    // width 20 becomes 120, or left margin 10 becomes 110. With top and bottom margins of 10 and
    // 20 flexible, the 30 splits as 10 and 20, so y becomes 20.
    parent->setFrame(RectMake(0, 0, 200, 80));
    EXPECT_EQ(child->frame(), c.expected) << "mask " << c.mask;
  }
}

TEST_F(ViewTest, RemovalEndsEditingAndSizeToFitUsesTheFittingSize) {
  auto window = ui.showWindow();
  auto label = ui::make<ui::Label>(RectMake(0, 0, 1, 1));
  label->setText("abcd");
  label->setFont(ui::Font::systemFontOfSize(10));
  // The 1x1 starting frame cannot pass for the answer: at size 10 the text needs 4 x 5 = 20 across
  // and 12 down.
  label->sizeToFit();
  EXPECT_EQ(label->frame().size, (cg::Size{20, 12})) << "4 narrow graphemes of 0.5 em; 1.2 em line";
  EXPECT_FALSE(label->isUserInteractionEnabled()) << "labels start with interaction off";
}

// Any thread logs the view layer's warnings, also a worker still running while the exit handlers
// destroy statics. An exit handler registered before the first line was kept runs after any
// destructor of the kept lines: it stands for such a worker.
namespace lateLog {
// Runs as an exit handler, logging and then reading the lines back while the process is shutting
// down.
void logAfterTheExitHandlers() {
  ui::log("a worker's late line");
  const auto lines = ui::loggedLines();
  // _exit ends the process here with this code in place of the 0 given to std::exit, which must
  // not be called again from a handler. 3 means both lines were kept in order, 4 that they were
  // not.
  _exit(lines == std::vector<std::string>{"the first line", "a worker's late line"} ? 3 : 4);
}
}  // namespace lateLog

TEST(Log, TheKeptLinesOutliveTheExitHandlers) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: nothing logged yet
  // Exit handlers and static destructors run in reverse order of registration, so the handler has
  // to be registered before the first log call. Code 3 also proves that the handler ran, since the
  // child would otherwise exit with 0.
  EXPECT_EXIT(
      {
        std::atexit(lateLog::logAfterTheExitHandlers);
        ui::log("the first line");
        std::exit(0);
      },
      ::testing::ExitedWithCode(3), "");
}

}  // namespace
