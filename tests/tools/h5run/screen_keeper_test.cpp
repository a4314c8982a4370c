// The demo run's screen keeper saves a screen only as the player sees it: not while something on
// it still moves, not while a window in front covers the view that stands for it (the user
// centre fading out over the login window), and then once, under its name.
#include "tools/h5run/ScreenKeeper.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/uikit/Button.h"
#include "platform/uikit/Screen.h"
#include "testing/UiDriver.h"

namespace {

namespace fs = std::filesystem;

// A white window holds one button, which each case hands to keep() as the view that stands for the
// screen. The cases cover or animate it and then undo that, so one keeper and one folder serve all
// three in turn.
class ScreenKeeperTest : public ::testing::Test {
 public:
  ScreenKeeperTest() {
    ui::Screen::mainScreen()->setBounds({{0, 0}, {375, 667}});
    login = ui.showWindow();
    login->setBackgroundColor(ui::Color::whiteColor());
    button = std::make_shared<ui::Button>(cg::Rect{100, 500, 175, 44});
    button->setTitle(std::string("登录"), ui::ControlStateNormal);
    button->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    button->setBackgroundColor(ui::Color::colorWithRed(0x61 / 255.0, 0x37 / 255.0, 0xE7 / 255.0, 1));
    login->addSubview(button);
    ui.settle();
  }
  ~ScreenKeeperTest() override {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }

  // mkdtemp rewrites the X's inside the string itself, hence data(); a failure gives an empty
  // path.
  static fs::path makeFolder() {
    std::string pattern = (fs::temp_directory_path() / "screen-keeper-XXXXXX").string();
    return mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
  }
  // Sorted because directory iteration has no set order; the two-digit prefix then makes name
  // order the order of saving.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  testkit::UiDriver ui;
  fs::path folder = makeFolder();
  std::shared_ptr<ui::Window> login;
  std::shared_ptr<ui::Button> button;
  std::vector<std::string> reported;
  // Declared after folder because members initialise in declaration order and this initialiser
  // reads folder.
  h5run::ScreenKeeper keeper{folder.string(), [this](const std::string& line) { reported.push_back(line); }};
};

TEST_F(ScreenKeeperTest, ASavedScreenIsAtRestAndInFront) {
  struct Case {
    const char* name;
    std::function<std::function<void()>(ScreenKeeperTest&)> hold;  // answers how it ends
  };
  const Case cases[] = {
      {"a window in front fading out",
       [](ScreenKeeperTest& t) {
         auto cover = std::make_shared<ui::Window>();
         cover->setWindowLevel(ui::WindowLevelStatusBar + 1);
         cover->setBackgroundColor(ui::Color::whiteColor());
         cover->setHidden(false);
         // The completion hides the cover only once the 0.3 s are over, so the first keep() meets
         // a running animation and the transition check refuses.
         ui::View::animateWithDuration(0.3, [cover] { cover->setBackgroundColor(ui::Color::clearColor()); },
                                       [cover](bool) { cover->setHidden(true); });
         return [&t] { t.ui.advance(0.3); };
       }},
      {"a window in front, still",
       [](ScreenKeeperTest&) {
         // No animation is started here, so the refusal has to come from canTap() on the covered
         // button. The returned closure shares ownership of the cover, which keeps it alive until
         // it is hidden.
         auto cover = std::make_shared<ui::Window>();
         cover->setWindowLevel(ui::WindowLevelStatusBar + 1);
         cover->setHidden(false);
         return [cover] { cover->setHidden(true); };
       }},
      {"the card sliding in",
       [](ScreenKeeperTest& t) {
         auto b = t.button;
         // The fixture gives the button no other transform, so nothing need visibly move: a
         // running animation is enough for a refusal.
         ui::View::animateWithDuration(0.5, [b] { b->setTransform(cg::AffineTransformIdentity); });
         return [&t] { t.ui.advance(0.5); };
       }},
  };
  int kept = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto end = c.hold(*this);
    ui.settle();
    // A refusal starts the keeper's 15 s clock and the success below clears it, so each case
    // begins a fresh wait.
    EXPECT_FALSE(keeper.keep("login-window", button)) << ui.describe();
    EXPECT_EQ(keeper.saved().size(), static_cast<std::size_t>(kept));
    end();
    ui.settle();
    EXPECT_TRUE(keeper.keep("login-window", button)) << ui.describe();
    ++kept;
    ASSERT_EQ(keeper.saved().size(), static_cast<std::size_t>(kept));
  }
  // The prefix counts the files already saved, so one name kept three times gives three files.
  EXPECT_EQ(files(), (std::vector<std::string>{"01-login-window.png", "02-login-window.png",
                                               "03-login-window.png"}));
  EXPECT_TRUE(keeper.unready().empty());
  EXPECT_EQ(keeper.findings(), 0u) << ::testing::PrintToString(reported);
}

}  // namespace
