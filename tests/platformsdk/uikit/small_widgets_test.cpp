/*
 * Tests four small pieces on a simulated clock: pause and resume helpers for timers, a web loading
 * line, a tab bar and a dotted progress view with an animated caption. Most expectations depend on
 * exact amounts of advanced time, so changing an interval in a widget means recomputing the
 * numbers here. Several tests also hold weak pointers and drop the strong ones, to prove that a
 * timer and its owner do not keep each other alive.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/uikit/Button.h"
#include "platform/uikit/Screen.h"
#include "platformsdk/uikit/NSTimer+TQAddition.h"
#include "platformsdk/uikit/TQProgressDP.h"
#include "platformsdk/uikit/TQTab.h"
#include "platformsdk/uikit/TQWebProgressLayer.h"
#include "testing/UiDriver.h"

namespace {

using ui::Color;

TEST(TimerAdditionTest, PauseResumeAndBlockTimer) {
  testkit::UiDriver ui;
  int fired = 0;
  // A strong reference to the timer, which has to be dropped before the expiry check at the end
  // can succeed.
  ns::TimerPtr seen;
  auto timer = TQAddition::qe_scheduledTimerWithTimeInterval(1, true, [&](const ns::TimerPtr& t) {
    ++fired;
    seen = t;
  });
  ui.advance(1);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(seen, timer);
  TQAddition::pause(timer);
  ui.advance(10);
  EXPECT_EQ(fired, 1);
  // The next firing is counted from this call, so it comes 2 seconds later: nothing at 1.5, then
  // one when the last 0.5 passes.
  TQAddition::resumeWithTimeInterval(timer, 2);
  ui.advance(1.5);
  EXPECT_EQ(fired, 1);
  ui.advance(0.5);
  EXPECT_EQ(fired, 2);
  TQAddition::pause(timer);
  // A plain resume makes the timer due at once, so advancing by zero is enough to fire it.
  TQAddition::resume(timer);
  ui.advance(0);
  EXPECT_EQ(fired, 3);

  // On an invalidated timer nothing happens, and the block is released with the timer.
  seen.reset();
  std::weak_ptr<ns::Timer> weak = timer;
  timer->invalidate();
  TQAddition::resume(timer);
  TQAddition::resumeWithTimeInterval(timer, 0);
  TQAddition::pause(timer);
  ui.advance(5);
  EXPECT_EQ(fired, 3);
  timer.reset();
  EXPECT_TRUE(weak.expired());
}

TEST(WebProgressLayerTest, CreepsSlowsStallsAndFinishes) {
  testkit::UiDriver ui;
  auto parent = ca::Layer::layer();
  auto line = TQWebProgressLayer::layerWithFrame({0, 64, 320, 2});
  parent->addSublayer(line);
  EXPECT_DOUBLE_EQ(line->strokeEnd, 0);
  EXPECT_EQ(line->lineWidth, 2);
  ui.advance(1);
  EXPECT_DOUBLE_EQ(line->strokeEnd, 0) << "paused until a load starts";

  line->startLoad();
  // Each 0.03-second step lets the timer tick once and add 0.01, so 80 ticks reach 0.8.
  for (int i = 0; i < 80; ++i) ui.advance(0.03);
  EXPECT_NEAR(line->strokeEnd, 0.8, 1e-9);
  // The first tick beyond 0.8 cuts the step to 0.001. The position is read after it, so the next
  // tick measures the slow step alone.
  ui.advance(0.03);
  EXPECT_NEAR(line->plusWidth(), 0.001, 1e-12);
  const double past = line->strokeEnd;
  ui.advance(0.03);
  EXPECT_NEAR(line->strokeEnd - past, 0.001, 1e-9);
  // Thirty seconds is about 1000 ticks, enough to add 1.0 at the slow step. The line must stall
  // just past 0.97 instead, leaving the rest for the end of the load.
  ui.advance(30);
  EXPECT_GE(line->strokeEnd, 0.97);
  EXPECT_LT(line->strokeEnd, 0.9711);

  // The stroke jumps to full and the timer goes at once, but the layer stays a moment so that the
  // full line can be seen: still attached after 0.2 seconds, gone by 0.25.
  line->finishedLoad();
  EXPECT_DOUBLE_EQ(line->strokeEnd, 1.0);
  EXPECT_EQ(line->timer(), nullptr);
  ui.advance(0.2);
  EXPECT_EQ(line->superlayer(), parent);
  ui.advance(0.05);
  EXPECT_EQ(line->superlayer(), nullptr);
  EXPECT_TRUE(line->hidden);
  line->startLoad();  // the timer is gone: nothing to resume
  ui.advance(1);
  EXPECT_DOUBLE_EQ(line->strokeEnd, 1.0);
}

TEST(WebProgressLayerTest, ReleasingTheLayerEndsItsTimer) {
  testkit::UiDriver ui;
  auto line = TQWebProgressLayer::layerWithFrame({0, 0, 320, 2});
  line->startLoad();
  std::weak_ptr<ns::Timer> timer = line->timer();
  std::weak_ptr<TQWebProgressLayer> weak = line;
  line.reset();
  EXPECT_TRUE(weak.expired()) << "the timer must not hold the layer";
  // The timer's own release is checked only after the clock has moved, so it may happen on a later
  // tick and need not coincide with the layer's destruction.
  ui.advance(1);
  EXPECT_TRUE(timer.expired());
}

struct Recorder : TQTabDelegate {
  std::vector<long> taps;
  void tabDidSelectedItemNumber(TQTab&, long index) override { taps.push_back(index); }
};

class TabTest : public ::testing::Test {
 protected:
  // The delegate is attached after the items are built, so the initial selection cannot appear
  // among the recorded taps.
  std::shared_ptr<TQTab> makeTab(std::vector<std::string> titles, long selected) {
    auto tab = ui::make<TQTab>(cg::Rect{0, 0, 300, 40}, 2, Color::blackColor());
    tab->setItemsWithTitle(titles, Color::whiteColor(), Color::redColor(), Color::grayColor(),
                           Color::blueColor(), 14, selected);
    tab->setDelegate(recorder);
    return tab;
  }
  // Finds a button by its tag, because dividers are subviews too. It gives null when no item has
  // that index, and selection() does not check for this, so the count passed there must not exceed
  // the number of items.
  std::shared_ptr<ui::Button> item(const TQTab& tab, long i) {
    for (const auto& v : tab.subviews())
      if (v->tag() == TQTab::kItemTagBase + i) return std::dynamic_pointer_cast<ui::Button>(v);
    return nullptr;
  }
  // Reads the selection from what is drawn: a red background means selected. It also checks that
  // the title colour agrees, so a half-updated button fails.
  std::vector<bool> selection(const TQTab& tab, long count) {
    std::vector<bool> out;
    for (long i = 0; i < count; ++i) {
      auto b = item(tab, i);
      const bool sel = b->backgroundColor() == Color::redColor();
      EXPECT_EQ(b->titleColorForState(ui::ControlStateNormal),
                sel ? Color::blueColor() : Color::grayColor());
      out.push_back(sel);
    }
    return out;
  }

  testkit::UiDriver ui;
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(TabTest, ItemsAndDividers) {
  auto one = makeTab({"A"}, 0);
  ASSERT_EQ(one->subviews().size(), 1u);
  EXPECT_EQ(item(*one, 0)->frame(), (cg::Rect{0, 0, 300, 40}));

  auto three = makeTab({"A", "B", "C"}, 1);
  // Three buttons come first, followed by the two dividers between them. A single item has no
  // divider.
  ASSERT_EQ(three->subviews().size(), 5u);
  EXPECT_EQ(item(*three, 2)->frame(), (cg::Rect{200, 0, 100, 40}));
  EXPECT_EQ(item(*three, 1)->titleForState(ui::ControlStateNormal), "B");
  // The 300-point width gives each item 100. The 2-point divider is centred on the boundary at
  // 100, so it starts at 99; the next starts at 199.
  EXPECT_EQ(three->subviews()[3]->frame(), (cg::Rect{99, 0, 2, 40}));
  EXPECT_EQ(three->subviews()[4]->frame(), (cg::Rect{199, 0, 2, 40}));
  EXPECT_EQ(three->subviews()[4]->backgroundColor(), Color::blackColor());
  EXPECT_EQ(three->layer()->borderWidth, 2);
  EXPECT_EQ(selection(*three, 3), (std::vector<bool>{false, true, false}));

  // An initial index beyond the last item selects nothing.
  EXPECT_EQ(selection(*makeTab({"A", "B"}, 5), 2), (std::vector<bool>{false, false}));
  EXPECT_TRUE(makeTab({}, 0)->subviews().empty());
}

TEST_F(TabTest, TapsReportAndCodeSelectionDoesNot) {
  auto tab = makeTab({"A", "B", "C"}, 0);
  item(*tab, 2)->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  EXPECT_EQ(selection(*tab, 3), (std::vector<bool>{false, false, true}));
  // Tapping the item that is already selected is still reported, hence two entries of 2.
  item(*tab, 2)->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  EXPECT_EQ(recorder->taps, (std::vector<long>{2, 2}));

  tab->setTabStateIndex(1);
  EXPECT_EQ(selection(*tab, 3), (std::vector<bool>{false, true, false}));
  EXPECT_EQ(recorder->taps.size(), 2u);

  recorder.reset();  // a delegate that went away is not called
  item(*tab, 0)->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  EXPECT_EQ(selection(*tab, 3), (std::vector<bool>{true, false, false}));
}

TEST(ProgressDPTest, DotsPulseAndCaptionCycles) {
  testkit::UiDriver ui;
  auto dp = ui::make<TQProgressDP>(cg::Rect{0, 0, 100, 100});
  auto replicator = dp->replayer();
  auto dot = dp->dotLayer();
  ASSERT_TRUE(replicator && dot);
  EXPECT_EQ(replicator->instanceCount, 9);
  // The copies share one pulse of 0.7 seconds, each starting a ninth of it (about 0.078) after the
  // one before, so the wave goes round once per pulse.
  EXPECT_NEAR(replicator->instanceDelay, 0.7 / 9, 1e-12);
  EXPECT_EQ(replicator->frame(), (cg::Rect{0, 0, 100, 100}));
  EXPECT_EQ(dot->superlayer(), replicator);
  EXPECT_EQ(dot->position(), (cg::Point{50, 10}));
  EXPECT_EQ(dot->animationForKey(""), nullptr);

  dp->showWithTitle("加载中");
  // Added without a key, as the pulse is never looked up by name.
  auto pulse = std::dynamic_pointer_cast<ca::BasicAnimation>(dot->animationForKey(""));
  ASSERT_TRUE(pulse);
  EXPECT_EQ(pulse->keyPath, "transform.scale");
  EXPECT_EQ(pulse->duration, 0.7);
  EXPECT_TRUE(std::isinf(pulse->repeatCount));

  auto label = dp->label();
  ASSERT_TRUE(label);
  EXPECT_GE(label->frame().origin.y, 108);
  EXPECT_DOUBLE_EQ(label->center().x, 50);
  std::vector<std::string> texts{label->text()};
  // The first entry is the text at the start and the other seven follow one tick each. The first
  // tick writes three dots again, so they appear twice before the cycle of three, two and one dots
  // settles in.
  for (int i = 0; i < 7; ++i) {
    ui.advance(0.2);
    texts.push_back(label->text());
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"加载中...", "加载中...", "加载中..", "加载中.",
                                             "加载中...", "加载中..", "加载中.", "加载中..."}));

  std::weak_ptr<TQProgressDP> weak = dp;
  dp->dismiss();
  EXPECT_EQ(dot->animationForKey(""), nullptr);
  EXPECT_EQ(replicator->superlayer(), nullptr);
  EXPECT_EQ(label->superview(), nullptr);
  EXPECT_EQ(dp->timer(), nullptr);
  dp.reset();
  ui.advance(0.2);
  EXPECT_TRUE(weak.expired()) << "the caption timer is released at dismiss";
}

TEST(ProgressDPTest, SecondCaptionReplacesTheFirst) {
  testkit::UiDriver ui;
  auto dp = ui::make<TQProgressDP>(cg::Rect{0, 0, 100, 100});
  dp->showWithTitle("A");
  // Stops halfway through the first caption's interval. Had its timer survived, it would tick 0.1
  // seconds after the second caption appears, out of step with the new one, and the dots would run
  // ahead.
  ui.advance(0.1);
  dp->showWithTitle("B");
  // Collects the text of every label in the view, so one left over from the first caption would
  // show up as an extra entry.
  auto captions = [&] {
    std::vector<std::string> out;
    for (const auto& v : dp->subviews())
      if (auto l = std::dynamic_pointer_cast<ui::Label>(v)) out.push_back(l->text());
    return out;
  };
  EXPECT_EQ(captions(), (std::vector<std::string>{"B..."}));
  // One timer drives the caption: it cycles at 0.2 s, not twice as fast.
  std::vector<std::string> texts;
  for (int i = 0; i < 3; ++i) {
    ui.advance(0.2);
    texts.push_back(dp->label()->text());
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"B...", "B..", "B."}));

  std::weak_ptr<TQProgressDP> weak = dp;
  dp->dismiss();
  EXPECT_TRUE(captions().empty());
  dp.reset();
  ui.advance(0.2);
  EXPECT_TRUE(weak.expired()) << "no caption timer outlives dismiss";
}

}  // namespace
