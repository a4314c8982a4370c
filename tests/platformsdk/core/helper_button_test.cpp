/*
 * Exercises the floating helper button and the play-time report that its timer sends, using
 * simulated touches and a manual clock. Dragging decides where the button docks, tapping asks for
 * the user centre, and the report's answer can put a cover over the game that ends play. The
 * button, the cover and the screen are shared objects, so the fixture discards the button and
 * cover around each test and on every change of screen size. Time moves only through advance(),
 * which also waits for the replies.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Describe.h"
#include "platform/foundation/Log.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/Window.h"
#include "platform_server_fixture.h"
#include "platformsdk/core/KPTHelperBtn.h"
#include "platformsdk/core/TQGameOverView.h"
#include "platformsdk/core/TavikPlatformSDK.h"
#include "platformsdk/core/TavikSDK.h"
#include "platformsdk/uikit/KPTWindowManager.h"
#include "testing/UiDriver.h"

namespace {

using coretest::str;
using ns::Value;
using testkit::FakePlatformServer;

// The floating button over a game window of `size` (portrait 375 x 812 unless a test says
// otherwise), on the manual clock.
class HelperButtonTest : public coretest::PlatformServerTest {
 protected:
  // The old button is destroyed before the new maker is set, and useScreen() comes last because
  // the next button is made in the window it creates. Returning null from the maker keeps a tap
  // from opening a real user centre, so only the count changes.
  HelperButtonTest() {
    ns::Bundle::setMainBundlePath(H5_RESOURCES_DIR);
    KPTHelperBtn::destroyShared();
    KPTHelperBtn::setUserCenterMaker([this](auto, auto) -> ui::ViewControllerPtr {
      ++taps;
      return nullptr;
    });
    useScreen({375, 812});
  }
  ~HelperButtonTest() override {
    TQGameOverView::removeCover();
    KPTHelperBtn::destroyShared();
    // The maker captures this fixture and would dangle if it stayed set.
    KPTHelperBtn::setUserCenterMaker(nullptr);
    TavikSDK::setImplementation(nullptr);
  }

  // A fresh key game window of that size; the next button is made in it.
  void useScreen(cg::Size size) {
    TQGameOverView::removeCover();
    KPTHelperBtn::destroyShared();
    // The bounds change before the window is shown, so the window and the next button are made for
    // the new size.
    ui::Screen::mainScreen()->setBounds({{0, 0}, size});
    game = ui.showWindow(true);
  }
  // Makes the button on first use, so a call after destroyShared() yields a fresh one in its
  // starting position.
  std::shared_ptr<KPTHelperBtn> button() { return KPTHelperBtn::shared(); }

  std::string imageName() {
    return button()->currentImage() ? button()->currentImage()->name() : "";
  }

  // Returns null when there is no cover window, when it is hidden, or when it holds no notice, so
  // a test can use the pointer itself as "play has been stopped".
  std::shared_ptr<TQGameOverView> overlay() const {
    auto window = TQGameOverView::coverWindow();
    if (!window || window->isHidden()) return nullptr;
    for (const auto& v : window->subviews())
      if (auto o = std::dynamic_pointer_cast<TQGameOverView>(v)) return o;
    return nullptr;
  }
  // A platform window (the checkout's, the user centre's) over the game.
  std::shared_ptr<ui::Window> platformWindow() {
    auto w = ui.showWindow(false);
    w->setWindowLevel(ui::WindowLevelStatusBar + 1);
    return w;
  }

  // Moves the clock, then waits until the reports it caused have been answered. Long moves go in
  // 60 s steps (every tick falls on a step's end), so each report is answered before the clock
  // passes its 10 s timeout.
  void advance(double seconds) {
    // advance(240) becomes three steps of 60 and a final 60 below. The inner calls get exactly 60
    // and do not split again.
    while (seconds > 60) {
      advance(60);
      seconds -= 60;
    }
    ui.advance(seconds);
    // Replies are handled first, so the second settle also covers the interface changes they
    // cause.
    settle();
    ui.settle();
  }
  std::size_t reports() {
    std::size_t n = 0;
    // Filters by path, because other requests may be in the same log.
    for (const auto& r : server.received()) n += r.path == "login/setTime";
    return n;
  }

  testkit::UiDriver ui;
  std::shared_ptr<ui::Window> game;
  int taps = 0;
};

TEST_F(HelperButtonTest, StartsDockedHalfOutsideTheRightEdge) {
  auto b = button();
  EXPECT_EQ(b->superview(), game);
  // The centre is at x 345 + 30 = 375, the right edge itself, so only x 345 to 375 can be touched.
  // The tests therefore grab the button at (360, 75).
  EXPECT_EQ(b->frame(), (cg::Rect{{345, 30}, {60, 90}}));
  EXPECT_EQ(b->status(), 0);
  EXPECT_EQ(b->screenFlag, 1);
  EXPECT_EQ(b->alpha(), 0.5);
  EXPECT_EQ(imageName(), "TQSDK.bundle/tq_suIcon_right.png");
  EXPECT_EQ(b->imageEdgeInsets(), (cg::EdgeInsets{0, 0, 0, 30}));

  KPTHelperBtn::hide();
  EXPECT_TRUE(b->isHidden());
  // Covers the whole window while the button is hidden, so show() has to raise the button and not
  // just unhide it.
  game->addSubview(std::make_shared<ui::View>(cg::Rect{{0, 0}, {375, 812}}));
  KPTHelperBtn::show();
  EXPECT_FALSE(b->isHidden());
  EXPECT_EQ(game->subviews().back(), b) << "brought to the front";
}

TEST_F(HelperButtonTest, DropsSnapToTheNearestEdge) {
  // `to` is where the finger lets go and `center` is where the button comes to rest. Status 0 goes
  // with a centre on a screen edge and 1 with a fully visible button; target 4 means that no edge
  // was taken. In corners the top and bottom win over the sides. Near the top the centre rests at
  // y 60, which with a half height of 45 leaves 15 pt above the button. Only the left and right
  // docks use alpha 0.5.
  struct Case {
    const char* name;
    cg::Point to;
    cg::Point center;
    int target;
    int status;
    const char* image;
    double alpha;
  } cases[] = {
      {"middle: stays", {100, 300}, {100, 300}, 4, 1, "tq_suIcon_center.png", 0.51},
      {"near the right", {350, 300}, {375, 300}, 2, 0, "tq_suIcon_right.png", 0.5},
      {"20 pt above the bottom", {200, 792}, {200, 812}, 3, 0, "tq_suIcon_center.png", 0.51},
      {"near the top: stays visible", {200, 40}, {200, 60}, 4, 1, "tq_suIcon_center.png", 0.51},
      {"near the left", {30, 400}, {0, 400}, 0, 0, "tq_suIcon_left.png", 0.5},
      {"top-left corner: top wins", {20, 10}, {20, 60}, 4, 1, "tq_suIcon_center.png", 0.51},
      {"bottom-right corner: bottom wins",
       {360, 800},
       {360, 812},
       3,
       0,
       "tq_suIcon_center.png",
       0.51},
      {"off screen right", {420, 500}, {375, 500}, 2, 0, "tq_suIcon_right.png", 0.5},
      {"off screen below", {200, 850}, {200, 812}, 3, 0, "tq_suIcon_center.png", 0.51},
      {"off screen left", {-20, 400}, {0, 400}, 0, 0, "tq_suIcon_left.png", 0.5},
      {"off screen above", {200, -30}, {200, 60}, 4, 1, "tq_suIcon_center.png", 0.51},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh button per row puts every drag's starting point back at the right edge.
    KPTHelperBtn::destroyShared();
    auto b = button();
    ASSERT_TRUE(game->drag({360, 75}, c.to, 6));
    // The snap has to finish before the resting position and the moving flag can be read.
    ui.settle();
    EXPECT_EQ(b->center(), c.center);
    EXPECT_EQ(b->btnAnimations, c.target);
    EXPECT_EQ(b->status(), c.status);
    EXPECT_EQ(imageName(), std::string("TQSDK.bundle/") + c.image);
    EXPECT_EQ(b->alpha(), c.alpha);
    EXPECT_FALSE(b->isMoving);
    EXPECT_EQ(b->touchCount, 0);
  }
  EXPECT_EQ(taps, 0) << "a drag is not a tap";

  // Left and right pictures sit in the half that stays on screen.
  KPTHelperBtn::destroyShared();
  button();
  ASSERT_TRUE(game->drag({360, 75}, {30, 400}, 6));
  EXPECT_EQ(button()->imageEdgeInsets(), (cg::EdgeInsets{0, 30, 0, 0}));
  // Docked on the left, the button shows only x 0 to 30, so the next drag must begin inside that
  // strip.
  ASSERT_TRUE(game->drag({10, 400}, {340, 400}, 6));
  EXPECT_EQ(button()->center(), (cg::Point{375, 400}));
  EXPECT_EQ(button()->imageEdgeInsets(), (cg::EdgeInsets{0, 0, 0, 30}));
}

TEST_F(HelperButtonTest, LandscapeTopIsTheEdgeAndANotchKeepsTheLeftVisible) {
  useScreen({812, 375});
  button();
  ASSERT_TRUE(game->drag({800, 75}, {300, 20}, 6));
  EXPECT_EQ(button()->screenFlag, 0);
  // In landscape a drop near the top docks half outside at y 0, whereas portrait keeps the button
  // visible at y 60.
  EXPECT_EQ(button()->center(), (cg::Point{300, 0}));
  EXPECT_EQ(button()->status(), 0);

  // The insets are set before the window and button are made again. With 44 pt on the left, the
  // button rests at x 60 with status 1 instead of docking at x 0.
  ui::Screen::mainScreen()->setSafeAreaInsets({0, 44, 21, 44});
  useScreen({812, 375});
  button();
  ASSERT_TRUE(game->drag({800, 75}, {30, 200}, 6));
  EXPECT_EQ(button()->center(), (cg::Point{60, 200}));
  EXPECT_EQ(button()->btnAnimations, 4);
  EXPECT_EQ(button()->status(), 1);
  EXPECT_EQ(button()->alpha(), 0.51);
}

TEST_F(HelperButtonTest, ATouchThatStaysInTheDeadZoneIsOneTap) {
  auto b = button();
  // The end point lies 23 pt across and 7 pt down from the centre (375, 75), about 24 pt away. The
  // button must not follow the finger, and the release counts as a single tap.
  ASSERT_TRUE(game->drag({360, 75}, {352, 82}, 6));  // within 30 pt of the centre all along
  ui.settle();
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(b->center(), (cg::Point{375, 75}));
  EXPECT_EQ(b->alpha(), 0.5);
  EXPECT_EQ(b->status(), 0);
  EXPECT_EQ(b->touchCount, 0);

  EXPECT_TRUE(ui.tapAt({360, 75}));
  EXPECT_EQ(taps, 2);
}

TEST_F(HelperButtonTest, ReportsEvery120SecondsAfterTheFirstTick) {
  server.answer("login/setTime", FakePlatformServer::zbc(1));
  ns::LogCapture log;
  button()->startTimer();
  EXPECT_TRUE(log.contains("开启定时器"));
  advance(0);
  // 119 s and then 1 s pin the first report to 120 s exactly, neither earlier nor later.
  advance(119);
  EXPECT_EQ(reports(), 0u) << "the first tick only counts";
  advance(1);
  ASSERT_EQ(reports(), 1u);
  // Compares the whole dictionary, so an additional parameter would fail as well.
  Value expected(ns::Dictionary{{"n", str("alice")}, {"g", str("g7")}});
  EXPECT_TRUE(server.received().back().parameters.isEqual(expected))
      << ns::describe(server.received().back().parameters);
  advance(120);
  EXPECT_EQ(reports(), 2u);
  EXPECT_FALSE(overlay());
}

TEST_F(HelperButtonTest, StopAnswerEndsPlayForGood) {
  server.answer("login/setTime", FakePlatformServer::zbc(-2, {{"b", str("今日游戏时间已用完")}}));
  bool gamePlayed = false;
  auto play = std::make_shared<ui::Button>(cg::Rect{{100, 600}, {120, 44}});
  play->addTarget(
      nullptr, [&](ui::Control&) { gamePlayed = true; }, ui::ControlEventTouchUpInside);
  game->addSubview(play);
  // Tapping the game button first proves that it works, so its later silence can only be due to
  // the cover.
  ASSERT_TRUE(ui.tap(play));
  ASSERT_TRUE(gamePlayed);
  gamePlayed = false;

  auto b = button();
  b->startTimer();
  // The stop comes while a platform window is on top, and that window then closes.
  auto checkout = platformWindow();
  // The cover must have a window of its own: attached to the checkout window, it would vanish when
  // that window is hidden below.
  advance(120);
  ASSERT_EQ(reports(), 1u);
  auto cover = overlay();
  ASSERT_TRUE(cover);
  checkout->setHidden(true);
  EXPECT_EQ(overlay(), cover);
  EXPECT_EQ(cover->frame(), game->bounds());
  EXPECT_EQ(ui.frontWindow(), cover->window());
  EXPECT_EQ(cover->titleLabel->text(), "防沉迷提示");
  // The text shown is the notice's own wording, not the one the server sent in "b".
  EXPECT_EQ(cover->messageLabel->text(),
            "根据国家规定，未成年玩家每日在线时间受限。您今天的游戏时间已经到达上限。");
  // Centred in 375 x 812: (375 - 300) / 2 = 37.5 and (812 - 300) / 2 = 256.
  EXPECT_EQ(cover->card->frame(), (cg::Rect{{37.5, 256}, {300, 300}}));

  // The first point is the middle of the game's button, 100 + 60 and 600 + 22; the second is the
  // visible half of the floating button.
  ui.tapAt({160, 622});
  ui.tapAt({360, 75});
  EXPECT_FALSE(gamePlayed) << "the game can no longer be touched";
  EXPECT_EQ(taps, 0) << "nor the floating button";

  // Windows opened later, even an alert's, stay beneath it.
  platformWindow();
  ui.showWindow(false)->setWindowLevel(ui::WindowLevelAlert);
  EXPECT_EQ(ui.frontWindow(), cover->window());
  // topWindow() has to skip the cover although it is in front, or later platform views would
  // appear above the notice.
  EXPECT_NE(KPTWindowManager::topWindow(), cover->window())
      << "platform views are not put onto the cover's window";

  advance(600);
  EXPECT_EQ(reports(), 1u) << "the report ended";
  EXPECT_EQ(overlay(), cover) << "and nothing removed the notice";
}

TEST_F(HelperButtonTest, OnlyAStatusOfMinusTwoStopsPlay) {
  // The number -2 and the text "-2" both stop play, with or without a usable notice. A -2 nested
  // in an array or object is no status, and a server error must not lock the player out.
  struct Case {
    const char* name;
    testkit::Reply reply;
    bool stops;
  } cases[] = {
      {"-2 with its notice", server.scrambledReply(FakePlatformServer::zbc(-2, {{"b", str("停")}})),
       true},
      {"-2 as text", server.scrambledReply(FakePlatformServer::zbc(str("-2"))), true},
      {"-2 without notice text", server.scrambledReply(FakePlatformServer::zbc(-2)), true},
      {"-2 with a notice that is not text",
       server.scrambledReply(FakePlatformServer::zbc(-2, {{"b", Value(ns::Array{str("x")})}})),
       true},
      {"status 1", server.scrambledReply(FakePlatformServer::zbc(1)), false},
      {"status inside an array",
       server.scrambledReply(FakePlatformServer::zbc(Value(ns::Array{Value(-2)}))), false},
      {"status inside an object",
       server.scrambledReply(FakePlatformServer::zbc(Value(ns::Dictionary{{"z", Value(-2)}}))),
       false},
      {"reply is an array", server.scrambledReply(Value(ns::Array{Value(-2)})), false},
      {"server error", testkit::Reply::text("", "text/html", 500), false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the cover and button of the previous row; the cleared log then lets reports() count
    // this row alone.
    useScreen({375, 812});
    server.clearLog();
    server.answerRaw("login/setTime", c.reply);
    auto b = button();
    b->startTimer();
    advance(120);
    EXPECT_EQ(reports(), 1u);
    EXPECT_EQ(overlay() != nullptr, c.stops);
    // A stop also ends the timer, while any other answer, even a failed one, leaves it running for
    // the next report.
    EXPECT_EQ(b->timer->isValid(), !c.stops);
  }
}

TEST_F(HelperButtonTest, LogoutCancelsTheReport) {
  server.answer("login/setTime", FakePlatformServer::zbc(1));
  // LoginOut() reaches the button only through the installed implementation.
  TavikPlatformSDK::install();
  auto b = button();
  b->startTimer();
  advance(240);
  ASSERT_EQ(reports(), 2u);

  TavikSDK::LoginOut();
  EXPECT_TRUE(b->isHidden());
  // The timer is dropped altogether, not just invalidated.
  EXPECT_FALSE(b->timer);
  advance(120);
  EXPECT_EQ(reports(), 2u) << "no report at 360 s";
  advance(600);
  EXPECT_EQ(reports(), 2u);
}

TEST_F(HelperButtonTest, ASecondStartLeavesExactlyOneReport) {
  server.answer("login/setTime", FakePlatformServer::zbc(1));
  auto b = button();
  b->startTimer();
  advance(60);
  // Keeps hold of the first timer, since the restart replaces b->timer.
  auto first = b->timer;
  b->startTimer();
  EXPECT_FALSE(first->isValid()) << "the running report was cancelled";
  // The restart at 60 s begins the count again. Nothing goes out at 120 s, the first report is due
  // at 60 + 120 = 180 s and the second at 300 s.
  advance(60);
  EXPECT_EQ(reports(), 0u) << "the first report would have gone now";
  advance(60);
  EXPECT_EQ(reports(), 1u);
  advance(120);
  EXPECT_EQ(reports(), 2u);

  // Logout then stops everything.
  b->cancelTimer();
  advance(600);
  EXPECT_EQ(reports(), 2u);
}

}  // namespace
