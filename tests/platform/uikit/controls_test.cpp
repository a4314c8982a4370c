/*
 * Checks how touches turn into control events, gesture callbacks and page changes. Touches enter
 * through the window or the driver and reach the view under the point; from there a control, a
 * gesture recogniser or the view's own touch methods react, and handlers write what they saw to a
 * log or a counter. Several checks depend on the geometry, since the coordinates decide which view
 * is hit. The tests also cover target lifetime and the fallback of button titles.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/uikit/Button.h"
#include "platform/uikit/GestureRecognizer.h"
#include "platform/uikit/PageControl.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/Window.h"
#include "testing/UiDriver.h"

namespace {

using Log = std::vector<std::string>;

class ControlsTest : public ::testing::Test {
 protected:
  // Declared before the driver and so destroyed after it. Handlers keep a pointer to this log, and
  // windows the driver holds may live until then.
  Log log;
  testkit::UiDriver ui;
};

// Adds one logging action for each event in the table. The null target ties the actions to no
// object's lifetime, unlike the weak targets tested below. The log is kept by pointer and has to
// outlive the control.
void record(ui::Control& c, Log* log) {
  struct Named {
    unsigned event;
    const char* name;
  } events[] = {{ui::ControlEventTouchDown, "down"},
                {ui::ControlEventTouchUpInside, "upInside"},
                {ui::ControlEventTouchUpOutside, "upOutside"},
                {ui::ControlEventTouchDragExit, "exit"},
                {ui::ControlEventTouchCancel, "cancel"}};
  for (auto e : events) {
    // Copied into a string that the lambda captures by value, so each handler owns its name after
    // the loop has ended.
    std::string name = e.name;
    c.addTarget(nullptr, [log, name](ui::Control&) { log->push_back(name); }, e.event);
  }
}

TEST_F(ControlsTest, TrackingSendsDownThenUpInsideOrOutside) {
  auto w = ui.showWindow();
  auto b = ui::make<ui::Button>(cg::RectMake(0, 0, 100, 50));
  w->addSubview(b);
  record(*b, &log);
  // Sent step by step instead of with `ui.tap`, so the highlight can be checked while the finger
  // is down.
  w->touchDown({10, 10});
  EXPECT_TRUE(b->isHighlighted());
  w->touchUp({20, 20});
  EXPECT_EQ(log, (Log{"down", "upInside"}));
  EXPECT_FALSE(b->isHighlighted());
  log.clear();
  w->touchDown({10, 10});
  // x = 150 is 50 points past the right edge of the 100-wide button. Leaving gives "exit", and
  // lifting there gives "upOutside" in place of "upInside".
  w->touchMove({150, 10});
  w->touchUp({150, 10});
  EXPECT_EQ(log, (Log{"down", "exit", "upOutside"}));

  log.clear();
  b->setEnabled(false);
  EXPECT_FALSE(ui.tap(b)) << "a disabled control takes no touch";
  EXPECT_TRUE(log.empty());
  // Equality, not a bit test: no highlighted bit may be left over from the earlier touches.
  EXPECT_EQ(b->state(), static_cast<unsigned>(ui::ControlStateDisabled));
}

TEST_F(ControlsTest, TargetsAreHeldWeaklyAndTitlesFallBackToNormal) {
  auto b = ui::make<ui::Button>();
  int calls = 0;
  // Serves purely as a lifetime token: the action does its work in the lambda and does not touch
  // the object.
  auto target = std::make_shared<ns::Object>();
  b->addTarget(target, [&](ui::Control&) { ++calls; }, ui::ControlEventTouchUpInside);
  EXPECT_EQ(b->allTargets().size(), 1u);
  b->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  // Drops the last strong reference. The next send has to skip the action, and the dead target no
  // longer counts among the control's targets.
  target.reset();
  b->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  EXPECT_EQ(calls, 1) << "the target is gone";
  EXPECT_TRUE(b->allTargets().empty());

  b->setTitle("可用", ui::ControlStateNormal);
  b->setTitle("不可使用", ui::ControlStateDisabled);
  // A colour is set for the selected state but no title. The two are looked up separately, so the
  // selected button shows the normal title in red.
  b->setTitleColor(ui::Color::redColor(), ui::ControlStateSelected);
  EXPECT_EQ(b->currentTitle(), "可用");
  b->setEnabled(false);
  EXPECT_EQ(b->currentTitle(), "不可使用");
  EXPECT_EQ(b->titleLabel()->text(), "不可使用");
  b->setEnabled(true);
  b->setSelected(true);
  EXPECT_EQ(b->currentTitle(), "可用") << "no selected title: the normal one";
  EXPECT_EQ(b->currentTitleColor(), ui::Color::redColor());
}

// Refuses touches that start on a view whose class name equals `refuseClass` and accepts the rest,
// including a touch with no view.
class Gate : public ui::GestureRecognizerDelegate {
 public:
  std::string refuseClass;
  std::optional<bool> gestureRecognizerShouldReceiveTouch(ui::GestureRecognizer&, const ui::Touch& t) override {
    auto v = t.touchedView();
    return !(v && v->className() == refuseClass);
  }
};

TEST_F(ControlsTest, TapRecognisersTheirDelegateAndControlsUnderThem) {
  auto w = ui.showWindow();
  // Fills the window and is the parent of everything added below, so its recogniser gets a chance
  // at touches on all of them.
  auto cover = ui::make<ui::View>(w->bounds());
  w->addSubview(cover);
  int coverTaps = 0;
  auto tap = std::make_shared<ui::TapGestureRecognizer>([&](ui::GestureRecognizer& g) {
    // Counts the end of a gesture alone, so a handler call in another state would not add to the
    // number.
    if (g.state() == ui::GestureRecognizerState::Ended) ++coverTaps;
  });
  cover->addGestureRecognizer(tap);
  auto button = ui::make<ui::Button>(cg::RectMake(0, 0, 100, 50));
  record(*button, &log);
  cover->addSubview(button);
  // Covers y from 100 to 300, with the cell content in its top 44 points. The tap at (10, 110)
  // therefore lands on the content, while (200, 500) misses both button and table and hits the
  // cover.
  auto table = ui::make<ui::TableView>(cg::RectMake(0, 100, 375, 200), ui::TableViewStyle::Plain);
  cover->addSubview(table);
  auto cellContent = ui::make<ui::TableViewCellContentView>(cg::RectMake(0, 0, 375, 44));
  table->addSubview(cellContent);

  EXPECT_TRUE(ui.tapAt({200, 500}));
  EXPECT_EQ(coverTaps, 1);
  EXPECT_TRUE(ui.tap(button));
  EXPECT_EQ(coverTaps, 1) << "a control keeps its tap from recognisers above it";
  EXPECT_EQ(log, (Log{"down", "upInside"}));

  auto gate = std::make_shared<Gate>();
  // Compared with what `className()` returns, which for this view is the platform's name and not
  // the C++ type name.
  gate->refuseClass = "UITableViewCellContentView";
  tap->setDelegate(gate);
  EXPECT_TRUE(ui.tapAt({10, 110}));
  EXPECT_EQ(coverTaps, 1) << "the delegate refused a touch on a cell's content";
  EXPECT_TRUE(ui.tapAt({200, 500}));
  EXPECT_EQ(coverTaps, 2);

  // A recognised tap cancels the touch in the view.
  struct Touchy : ui::View {
    Log* log;
    explicit Touchy(Log* l) : ui::View(cg::RectMake(0, 400, 100, 100)), log(l) {}
    void touchesBegan(const ui::Touches&, const ui::Event*) override { log->push_back("began"); }
    void touchesEnded(const ui::Touches&, const ui::Event*) override { log->push_back("ended"); }
    void touchesCancelled(const ui::Touches&, const ui::Event*) override { log->push_back("cancelled"); }
  };
  auto touchy = std::make_shared<Touchy>(&log);
  cover->addSubview(touchy);
  log.clear();
  EXPECT_TRUE(ui.tap(touchy));
  EXPECT_EQ(log, (Log{"began", "cancelled"}));
  // The recogniser still fires, but the view now gets the normal end of its touch. The count was 2
  // before the two taps on this view and both are recognised, which makes 4.
  tap->setCancelsTouchesInView(false);
  log.clear();
  EXPECT_TRUE(ui.tap(touchy));
  EXPECT_EQ(log, (Log{"began", "ended"}));
  EXPECT_EQ(coverTaps, 4);
  // Moving too far is not a tap.
  EXPECT_TRUE(ui.drag(touchy, {0, 40}));
  EXPECT_EQ(coverTaps, 4);
}

TEST_F(ControlsTest, PanReportsTranslationThroughItsStates) {
  auto w = ui.showWindow();
  auto v = ui::make<ui::View>(cg::RectMake(0, 0, 200, 200));
  w->addSubview(v);
  std::vector<std::pair<ui::GestureRecognizerState, cg::Point>> seen;
  auto pan = std::make_shared<ui::PanGestureRecognizer>([&](ui::GestureRecognizer& g) {
    // State and translation are copied on each call, since the same recogniser is passed again
    // with new values. The cast holds because this handler is attached to a pan recogniser alone.
    seen.emplace_back(g.state(), static_cast<ui::PanGestureRecognizer&>(g).translationInView(v));
  });
  v->addGestureRecognizer(pan);
  ASSERT_TRUE(ui.drag(v, {0, 60}, 3));
  // Also guards `front()` and `back()` below, which are undefined on an empty vector.
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen.front().first, ui::GestureRecognizerState::Began);
  EXPECT_EQ(seen.back().first, ui::GestureRecognizerState::Ended);
  // The translation is measured from the start of the drag: after three steps it is the full 60,
  // not the length of the last step.
  EXPECT_EQ(seen.back().second, (cg::Point{0, 60}));
}

TEST_F(ControlsTest, PageControlClampsAndStepsOnTaps) {
  auto w = ui.showWindow();
  auto pc = ui::make<ui::PageControl>(cg::RectMake(0, 0, 100, 37));
  w->addSubview(pc);
  pc->setHidesForSinglePage(true);
  pc->setNumberOfPages(1);
  EXPECT_TRUE(pc->isHidden());
  pc->setNumberOfPages(3);
  EXPECT_FALSE(pc->isHidden());
  // With 3 pages the indexes run from 0 to 2, so 7 is cut to 2.
  pc->setCurrentPage(7);
  EXPECT_EQ(pc->currentPage(), 2);
  int changes = 0;
  pc->addTarget(nullptr, [&](ui::Control&) { ++changes; }, ui::ControlEventValueChanged);
  // x = 90 is in the right half of the 100-wide control and asks for the next page. Page 2 is the
  // last, so nothing changes and no event is sent. The tap at x = 10 is in the left half and steps
  // back from 2 to 1, with one event.
  EXPECT_TRUE(ui.tapAt({90, 10}));
  EXPECT_EQ(changes, 0) << "already on the last page";
  EXPECT_TRUE(ui.tapAt({10, 10}));
  EXPECT_EQ(pc->currentPage(), 1);
  EXPECT_EQ(changes, 1);
}

}  // namespace
