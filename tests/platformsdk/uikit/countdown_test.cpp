/*
 * Runs a countdown button through its whole life and checks a label that measures wrapped text.
 * Each countdown test gets a fresh driver and button, starts the countdown, advances the driver in
 * whole seconds and reads back the title for the normal state. That way the tests pin down the
 * default and caller-made titles, what an early stop or a restart does, and how long the button
 * stays alive. The label test needs no driver, because its heights are read straight after the
 * text is set.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platformsdk/uikit/TQCountDownButton.h"
#include "platformsdk/uikit/TQShowLabel.h"
#include "testing/UiDriver.h"

namespace {

class CountDownTest : public ::testing::Test {
 protected:
  // A countdown left running would keep its button alive past the test.
  ~CountDownTest() override {
    // One test resets the pointer itself, so it can be null by now.
    if (button) button->stop();
  }
  std::string title() const {
    return button->titleForState(ui::ControlStateNormal).value_or("(none)");
  }
  // The title after each of the next `seconds` seconds.
  std::vector<std::string> titlesOver(int seconds) {
    std::vector<std::string> out;
    for (int i = 0; i < seconds; ++i) {
      // Advances before reading, so the title shown at the start is never in the result.
      ui.advance(1);
      out.push_back(title());
    }
    return out;
  }

  testkit::UiDriver ui;
  std::shared_ptr<TQCountDownButton> button = std::make_shared<TQCountDownButton>();
};

TEST_F(CountDownTest, ThirtySecondsOfDefaultTitles) {
  ns::LogCapture log;
  button->startWithSecond(30);
  EXPECT_TRUE(log.contains("倒计时内部函数调用成功"));
  EXPECT_EQ(title(), "(none)");  // no title until the first tick

  std::vector<std::string> expected;
  // The first tick already shows 29, so 29 numbered titles and the end title fill the 30 seconds.
  for (int s = 29; s >= 1; --s) expected.push_back(ns::format("%d秒", s));
  expected.push_back("重新获取");
  EXPECT_EQ(titlesOver(30), expected);
  // This is the length given at the start, not the time left.
  EXPECT_EQ(button->second(), 30);
  EXPECT_FALSE(button->timer()->isValid());
  EXPECT_EQ(titlesOver(2), (std::vector<std::string>{"重新获取", "重新获取"}));
}

TEST_F(CountDownTest, CallerTitlesAndASingleEnd) {
  int finished = 0;
  button->didChange([](TQCountDownButton&, int s) { return ns::format("剩余%d秒", s); });
  button->didFinished([&](TQCountDownButton&, int total) {
    ++finished;
    return ns::format("again after %d", total);
  });
  button->startWithSecond(3);
  EXPECT_EQ(titlesOver(3), (std::vector<std::string>{"剩余2秒", "剩余1秒", "again after 3"}));

  button->startWithSecond(30);
  ui.advance(1);
  button->stop();
  button->stop();  // the timer is already invalid: nothing happens
  // One call comes from the 3-second run reaching its end and one from the first stop().
  EXPECT_EQ(finished, 2);
  EXPECT_EQ(title(), "again after 30");
  EXPECT_EQ(button->second(), 30);
}

TEST_F(CountDownTest, LengthsOfOneOrLessEndOnTheFirstTick) {
  for (int length : {1, 0, -5}) {
    // Clears the end title left by the previous length, which would otherwise satisfy the check
    // below.
    button->setTitle("获取验证码", ui::ControlStateNormal);
    button->startWithSecond(length);
    EXPECT_EQ(titlesOver(1), (std::vector<std::string>{"重新获取"})) << length;
    EXPECT_FALSE(button->timer()->isValid()) << length;
  }
}

TEST_F(CountDownTest, StartingAgainReplacesTheRunningCountdown) {
  button->startWithSecond(30);
  ui.advance(5);
  // Kept because timer() hands out the new timer after the restart.
  auto first = button->timer();
  button->startWithSecond(10);
  EXPECT_FALSE(first->isValid());
  EXPECT_EQ(titlesOver(2), (std::vector<std::string>{"9秒", "8秒"}));  // one step a second
}

TEST_F(CountDownTest, TheTimerHoldsTheButtonUntilTheEnd) {
  std::weak_ptr<TQCountDownButton> weak = button;
  button->startWithSecond(2);
  // Drops the fixture's reference, so only the running countdown can keep the button alive.
  button.reset();
  EXPECT_FALSE(weak.expired());
  ui.advance(2);
  EXPECT_TRUE(weak.expired());
}

TEST_F(CountDownTest, TouchHandlerGetsTheTag) {
  long seen = 0;
  button->setTag(7);
  button->addToucheHandler([&](TQCountDownButton&, long tag) { seen = tag; });
  button->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  EXPECT_EQ(seen, 7);
}

TEST(ShowLabelTest, ShowsOneLineAndMeasuresTheWholeText) {
  auto label = std::make_shared<TQShowLabel>();
  label->setFont(ui::Font::systemFontOfSize(10));  // 12-point lines, 10-point wide characters
  // Text wraps at this width, not at the frame's 100 points, where all six characters would fit on
  // one line.
  label->setW(25);
  label->setFrame({{5, 6}, {100, 50}});
  EXPECT_EQ(label->numberOfLines(), 0);
  label->setText("中文中文中文");  // two a line at 25 points: three lines
  EXPECT_EQ(label->rows(), 3);
  EXPECT_EQ(label->maxHeight(), 36);
  EXPECT_EQ(label->height(), 36);
  // The frame keeps its origin and width but shrinks to one 12-point line, while height() reports
  // all three.
  EXPECT_EQ(label->frame(), (cg::Rect{{5, 6}, {100, 12}}));

  auto unmeasured = std::make_shared<TQShowLabel>();
  unmeasured->setFont(ui::Font::systemFontOfSize(10));
  unmeasured->setText("中文中文中文");  // no width yet: measured on one line
  EXPECT_EQ(unmeasured->rows(), 1);
  EXPECT_EQ(unmeasured->maxHeight(), 12);
}

}  // namespace
