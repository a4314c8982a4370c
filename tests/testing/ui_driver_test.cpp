// The UI driver touches only what a finger would reach: a view that a window in front covers is
// not tapped, typed into, deleted in, sent a return or dragged, and an alert whose button it
// covers is not answered, by any of its helpers, until that window goes; a window in front that
// takes no touch at the point (one that covers another part of the screen, or takes no touches at
// all) lets the touch through.
#include "testing/UiDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/uikit/AlertController.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/TextField.h"

namespace {

struct Screen {
  std::shared_ptr<ui::Window> game;
  std::shared_ptr<ui::Button> button;
  std::shared_ptr<ui::TextField> field;
  int taps = 0;
  int pans = 0;
  int returns = 0;
  int answers = 0;
  bool prepared = false;  // what a helper sets up before its first try
  std::shared_ptr<ui::ViewController> root;
};

// Focuses the field the way a screen does when it shows (no touch), once.
void focusField(Screen& s, const std::string& text) {
  if (s.prepared) return;
  s.prepared = true;
  s.field->setText(text);
  s.field->becomeFirstResponder();
}

// Shows an alert with two buttons side by side (below the middle of the screen), once.
void showAlertView(Screen& s) {
  if (s.prepared) return;
  s.prepared = true;
  auto alert = std::make_shared<ui::AlertView>("提示", "确定退出吗？", nullptr, std::string("取消"),
                                               std::vector<std::string>{"确定"});
  alert->show();
}

void presentAlertController(Screen& s) {
  if (s.prepared) return;
  s.prepared = true;
  s.root = std::make_shared<ui::ViewController>();
  s.game->setRootViewController(s.root);
  auto alert = ui::AlertController::alertControllerWithTitle("提示", "确定退出吗？",
                                                             ui::AlertControllerStyle::Alert);
  alert->addAction(ui::AlertAction::actionWithTitle("取消", ui::AlertActionStyle::Cancel, nullptr));
  alert->addAction(ui::AlertAction::actionWithTitle("确定", ui::AlertActionStyle::Default,
                                                    [&s](ui::AlertAction&) { ++s.answers; }));
  s.root->presentViewController(alert, false, nullptr);
}

// What a helper does to the screen, and whether it answered that it reached it.
struct Helper {
  const char* name;
  std::function<bool(testkit::UiDriver&, Screen&)> act;
  std::function<bool(const Screen&)> reached;
};

// Where a window is put in front of the game.
struct Cover {
  const char* name;
  cg::Rect frame;
  bool takesTouches;
  bool covers;  // whether it takes the touches aimed at the button and the field
};

void PrintTo(const Helper& h, std::ostream* os) { *os << h.name; }
void PrintTo(const Cover& c, std::ostream* os) { *os << c.name; }

class UiDriverCoverTest : public ::testing::TestWithParam<std::tuple<Helper, Cover>> {};

TEST_P(UiDriverCoverTest, AViewUnderAWindowInFrontIsNotTouched) {
  const auto& [helper, cover] = GetParam();
  testkit::UiDriver ui;
  ui::Screen::mainScreen()->setBounds({{0, 0}, {375, 667}});
  Screen s;
  s.game = ui.showWindow();
  s.button = std::make_shared<ui::Button>(cg::Rect{100, 500, 150, 44});
  s.button->setTitle(std::string("登录"), ui::ControlStateNormal);
  s.button->addTarget(nullptr, [&s](ui::Control&) { ++s.taps; }, ui::ControlEventTouchUpInside);
  s.game->addSubview(s.button);
  s.field = std::make_shared<ui::TextField>(cg::Rect{40, 420, 300, 44});
  s.field->setPlaceholder("请输入用户名");
  s.game->addSubview(s.field);
  auto pan = std::make_shared<ui::PanGestureRecognizer>([&s](ui::GestureRecognizer& g) {
    if (g.state() == ui::GestureRecognizerState::Ended) ++s.pans;
  });
  s.button->addGestureRecognizer(pan);
  s.field->addTarget(nullptr, [&s](ui::Control&) { ++s.returns; },
                     ui::ControlEventEditingDidEndOnExit);

  // A window shown later, above the game and its alerts (a user centre fading out over a login
  // window).
  auto front = std::make_shared<ui::Window>(cover.frame);
  front->setWindowLevel(ui::WindowLevelAlert + 1);
  front->setUserInteractionEnabled(cover.takesTouches);
  front->setHidden(false);
  ui.settle();

  EXPECT_EQ(ui.canTap(s.button), !cover.covers) << ui.describe();
  EXPECT_EQ(helper.act(ui, s), !cover.covers) << ui.describe();
  EXPECT_EQ(helper.reached(s), !cover.covers) << ui.describe();

  if (!cover.covers) return;
  // Once the window in front has gone, the same touch reaches the view.
  front->setHidden(true);
  ui.settle();
  EXPECT_TRUE(helper.act(ui, s)) << ui.describe();
  EXPECT_TRUE(helper.reached(s)) << ui.describe();
}

const Helper kHelpers[] = {
    {"tap", [](testkit::UiDriver& ui, Screen& s) { return ui.tap(s.button); },
     [](const Screen& s) { return s.taps == 1; }},
    {"tapText", [](testkit::UiDriver& ui, Screen&) { return ui.tapText("登录"); },
     [](const Screen& s) { return s.taps == 1; }},
    {"tapAtInTheViewsWindow",
     [](testkit::UiDriver& ui, Screen& s) { return ui.tapAt({175, 522}, s.game); },
     [](const Screen& s) { return s.taps == 1; }},
    {"typeInto", [](testkit::UiDriver& ui, Screen& s) { return ui.typeInto(s.field, "alice"); },
     [](const Screen& s) { return s.field->text() == "alice"; }},
    {"drag", [](testkit::UiDriver& ui, Screen& s) { return ui.drag(s.button, {120, 0}); },
     [](const Screen& s) { return s.pans == 1; }},
    {"type",
     [](testkit::UiDriver& ui, Screen& s) {
       focusField(s, "");
       return ui.type("alice");
     },
     [](const Screen& s) { return s.field->text() == "alice"; }},
    {"deleteBackward",
     [](testkit::UiDriver& ui, Screen& s) {
       focusField(s, "alice");
       return ui.deleteBackward();
     },
     [](const Screen& s) { return s.field->text() == "alic"; }},
    {"pressReturn",
     [](testkit::UiDriver& ui, Screen& s) {
       focusField(s, "alice");
       return ui.pressReturn();
     },
     [](const Screen& s) { return s.returns == 1; }},
    {"answerAlertView",
     [](testkit::UiDriver& ui, Screen& s) {
       showAlertView(s);
       return ui.answerAlert("确定");
     },
     [](const Screen&) { return ui::AlertView::visibleAlertViews().empty(); }},
    {"answerAlertController",
     [](testkit::UiDriver& ui, Screen& s) {
       presentAlertController(s);
       return ui.answerAlert("确定");
     },
     [](const Screen& s) { return s.answers == 1; }},
};

const Cover kCovers[] = {
    {"WholeScreen", {0, 0, 375, 667}, true, true},
    {"LowerHalf", {0, 334, 375, 333}, true, true},
    {"UpperHalfOnly", {0, 0, 375, 334}, true, false},
    {"TakingNoTouches", {0, 0, 375, 667}, false, false},
};

INSTANTIATE_TEST_SUITE_P(
    Helpers, UiDriverCoverTest, ::testing::Combine(::testing::ValuesIn(kHelpers), ::testing::ValuesIn(kCovers)),
    [](const ::testing::TestParamInfo<std::tuple<Helper, Cover>>& info) {
      return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// Keys are pressed on the keyboard, not on the input: an input under the keyboard's own window
// (an emoji keyboard's keys over a field low on the screen) still takes them.
TEST(UiDriverTest, TheKeyboardInFrontOfAnInputDoesNotStopTyping) {
  testkit::UiDriver ui;
  ui::Screen::mainScreen()->setBounds({{0, 0}, {375, 667}});
  auto game = ui.showWindow();
  auto field = std::make_shared<ui::TextField>(cg::Rect{40, 600, 300, 44});
  field->inputView = std::make_shared<ui::View>(cg::Rect{0, 0, 375, 260});
  game->addSubview(field);
  field->becomeFirstResponder();
  ui.settle();
  ASSERT_FALSE(ui.canTap(field)) << ui.describe();  // the keyboard's keys lie over it

  EXPECT_TRUE(ui.type("ab"));
  EXPECT_TRUE(ui.deleteBackward());
  EXPECT_EQ(field->text(), "a");
}

// A point of the screen goes to the front-most window that takes it: the cover, not the game.
TEST(UiDriverTest, APointOfTheScreenGoesToTheWindowInFront) {
  testkit::UiDriver ui;
  ui::Screen::mainScreen()->setBounds({{0, 0}, {375, 667}});
  auto game = ui.showWindow();
  int taps = 0;
  auto button = std::make_shared<ui::Button>(cg::Rect{100, 500, 150, 44});
  button->addTarget(nullptr, [&taps](ui::Control&) { ++taps; }, ui::ControlEventTouchUpInside);
  game->addSubview(button);
  auto front = ui.showWindow();
  EXPECT_TRUE(ui.tapAt({175, 522})) << "the window in front took it";
  EXPECT_EQ(taps, 0);
  front->setHidden(true);
  EXPECT_TRUE(ui.tapAt({175, 522}));
  EXPECT_EQ(taps, 1);
}

// A screen is at rest once its block animations, navigation transitions and presentations have
// run their time on the clock.
TEST(UiDriverTest, TransitionsRunUntilTheirTimeHasPassed) {
  testkit::UiDriver ui;
  auto window = ui.showWindow();
  auto nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
  window->setRootViewController(nav);
  ui.settle();
  EXPECT_FALSE(testkit::UiDriver::transitionsRunning());

  struct Step {
    const char* name;
    std::function<void()> start;
    double lasts;
  };
  const Step steps[] = {
      {"block animation", [&] { ui::View::animateWithDuration(0.5, [&] { window->setAlpha(0.5); }); }, 0.5},
      {"push", [&] { nav->pushViewController(std::make_shared<ui::ViewController>(), true); },
       ui::ViewController::kTransitionDuration},
      {"presentation",
       [&] { nav->presentViewController(std::make_shared<ui::ViewController>(), true, nullptr); },
       ui::ViewController::kTransitionDuration},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.start();
    ui.settle();
    EXPECT_TRUE(testkit::UiDriver::transitionsRunning());
    ui.advance(step.lasts - 0.05);
    EXPECT_TRUE(testkit::UiDriver::transitionsRunning());
    ui.advance(0.06);
    EXPECT_FALSE(testkit::UiDriver::transitionsRunning());
  }
}

}  // namespace
