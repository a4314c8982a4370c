/*
 * Runs a floating button that can be dragged, docks at a nearby window edge when let go, and opens
 * the user centre on a tap. touchesMoved follows the finger and sets isMoving; endDo then either
 * opens the centre or lets checkingDirection choose an edge and startAnimation move there. Status
 * 1 marks a free button, 0 a docked one. The user centre gets a window of its own, which its
 * callbacks close again. Separately, a repeating timer sends the online-time report until it is
 * cancelled or the report's callback stops it.
 */
#include "platformsdk/core/KPTHelperBtn.h"

#include <chrono>
#include <cmath>
#include <mutex>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Screen.h"
#include "platformsdk/core/NSObject+TQLoginAPI.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/core/TQGameOverView.h"
#include "platformsdk/uikit/KPTWindowManager.h"
#include "platformsdk/uikit/PPGeometry.h"
#include "platformsdk/uikit/UIImage+TQColor.h"

namespace {

std::mutex& sharedMutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<KPTHelperBtn>& sharedSlot() {
  static std::shared_ptr<KPTHelperBtn> slot;
  return slot;
}

KPTHelperBtn::UserCenterMaker& userCenterMaker() {
  static KPTHelperBtn::UserCenterMaker maker;
  return maker;
}

ui::ImagePtr buttonImage(const char* name) { return TQColor::sdkImageNamed(name); }

}  // namespace

std::shared_ptr<KPTHelperBtn> KPTHelperBtn::shared() {
  std::shared_ptr<KPTHelperBtn> button;
  bool made = false;
  {
    std::lock_guard<std::mutex> lock(sharedMutex());
    if (!sharedSlot()) {
      sharedSlot() = std::make_shared<KPTHelperBtn>();
      made = true;
    }
    button = sharedSlot();
  }
  // Runs once the slot is filled and the lock released: self() needs an owning pointer, and a call
  // to shared() from inside setUp would block on a mutex still held.
  if (made) button->setUp();
  return button;
}

void KPTHelperBtn::destroyShared() {
  std::shared_ptr<KPTHelperBtn> button;
  {
    std::lock_guard<std::mutex> lock(sharedMutex());
    // Moving out empties the slot, so the next shared() builds and sets up a new button.
    button = std::move(sharedSlot());
  }
  if (!button) return;
  button->cancelTimer();
  button->removeFromSuperview();
}

void KPTHelperBtn::show() {
  auto button = shared();
  if (button->isHidden()) button->setHidden(false);
  if (auto parent = button->superview()) parent->bringSubviewToFront(button);
}

void KPTHelperBtn::hide() { shared()->setHidden(true); }

void KPTHelperBtn::setUserCenterMaker(UserCenterMaker maker) {
  userCenterMaker() = std::move(maker);
}

void KPTHelperBtn::setUp() {
  auto top = KPTWindowManager::topWindow();
  // Without any window the main screen stands in for it, so the edges still make sense.
  cg::Size size = top ? top->bounds().size : ui::Screen::mainScreen()->bounds().size;
  windowWidth = size.width;
  windowHeight = size.height;
  // Starting 30 short of the right edge, a width of 60 puts the centre at (windowWidth, 75),
  // exactly on the edge line with half the button off screen.
  setFrame({{windowWidth - 30, 30}, {60, 90}});
  setAlpha(0.5);
  setImage(buttonImage("tq_suIcon_right.png"), ui::ControlStateNormal);
  imageView()->setContentMode(ui::ViewContentMode::ScaleAspectFit);
  setImageEdgeInsets({0, 0, 0, 30});  // the picture sits in the half left on screen
  if (top) top->addSubview(self());
  setStatus(0);
  addTarget(
      nullptr, [](ui::Control& sender) { static_cast<KPTHelperBtn&>(sender).endDo(); },
      ui::ControlEventTouchUpInside);
  recordScreenStatus();
}

void KPTHelperBtn::setStatus(int status) {
  status_ = status;
  moveWhenTouchToChangesStatus();
}

void KPTHelperBtn::recordScreenStatus() {
  screenFlag = windowHeight > windowWidth ? 1 : 0;
  moveWhenTouchToChangesStatus();
}

// Exact comparison works because docking sets the centre to precisely 0 or the window's width or
// height; a centre merely near a line is left alone.
void KPTHelperBtn::moveWhenTouchToChangesStatus() {
  if (status_ != 1) return;
  // A free button must be fully visible: off an edge line by 60 pt.
  if (center().x == 0) starMoveToCenter({60, center().y});
  if (center().x == windowWidth) starMoveToCenter({windowWidth - 60, center().y});
  if (center().y == windowHeight) starMoveToCenter({center().x, windowHeight - 60});
  if (center().y == 0) starMoveToCenter({center().x, 60});
}

void KPTHelperBtn::touchesMoved(const ui::Touches& touches, const ui::Event* event) {
  ui::Button::touchesMoved(touches, event);
  if (touches.empty()) return;
  const auto& touch = touches.front();
  // The first move event of a touch only arms the drag and moves nothing.
  if (touchCount == 0) {
    touchCount = 1;
    return;
  }
  cg::Point point = touch->locationInView(superview());
  if (touchCount == 1) {
    double dx = point.x - center().x, dy = point.y - center().y;
    // Measured from the button's centre, not from where the finger landed. Once passed, touchCount
    // 2 skips this test until endDo resets it, so small moves count during a drag.
    if (static_cast<float>(std::sqrt(dx * dx + dy * dy)) < static_cast<float>(kDeadZone)) return;
    touchCount = 2;
  }
  if (touch->touchedView().get() != this) return;
  // An alpha of exactly 0.5 marks a button docked at a side. Setting 0.51 makes this test fail on
  // later moves, so the picture is swapped once per drag.
  if (alpha() == 0.5) {
    setAlpha(0.51);
    setImage(buttonImage("tq_suIcon_center.png"), ui::ControlStateNormal);
    setImageEdgeInsets({0, 0, 0, 0});
  }
  isMoving = true;
  btnAnimations = Stay;
  starMoveToCenter(point);
}

void KPTHelperBtn::starMoveToCenter(cg::Point point) {
  double dx = point.x - center().x, dy = point.y - center().y;
  float distance = static_cast<float>(std::sqrt(dx * dx + dy * dy));
  auto keep = std::static_pointer_cast<KPTHelperBtn>(self());
  // The duration grows with the distance, which keeps the speed at kSpeed; keep holds the button
  // alive for the closure.
  ui::View::animateWithDuration(distance / kSpeed, [keep, point] { keep->setCenter(point); });
}

void KPTHelperBtn::endDo() {
  touchCount = 0;
  recordScreenStatus();
  // A tap and a drag both arrive here through TouchUpInside; isMoving tells them apart.
  if (!isMoving) {
    doShowHelperVC();
    return;
  }
  isMoving = false;
  btnAnimations = checkingDirection();
  startAnimation(btnAnimations);
}

// In a 390 by 844 window a centre at (370, 800) has r 20 and b 44 and goes Right, while (370, 834)
// has b 10 and goes Bottom. Near a side, top or bottom wins only when strictly closer. A distance
// of exactly 60 counts as near for the sides but not for top and bottom.
int KPTHelperBtn::checkingDirection() const {
  double x = center().x, y = center().y;
  float r = static_cast<float>(windowWidth - x);
  float b = static_cast<float>(windowHeight - y);
  if (r <= 60) {
    if (b < r) return Bottom;
    if (y < r) return Top;
    return Right;
  }
  if (x <= 60) {
    if (y < x) return Top;
    if (x > b) return Bottom;
    return Left;
  }
  if (b < 60) return Bottom;
  if (y < 60) return Top;
  return Stay;
}

void KPTHelperBtn::startAnimation(int target) {
  if (target == Stay) {
    setStatus(1);
    return;
  }
  // Cleared before docking, since with status 1 the edge correction would push the button back off
  // the line it is placed on.
  setStatus(0);
  auto keep = std::static_pointer_cast<KPTHelperBtn>(self());
  ui::View::animateWithDuration(0.1, [keep, target] {
    KPTHelperBtn& b = *keep;
    cg::Point c = b.center();
    switch (target) {
      case Left: {
        auto key = ui::Application::sharedApplication()->keyWindow();
        // A bottom safe-area inset serves as the notch test; without a key window the button docks
        // as usual.
        bool notch = PPSystemIsAtLeast11() && key && key->safeAreaInsets().bottom > 0;
        if (notch && b.screenFlag == 0) {
          // Landscape beside a notch: stay fully visible.
          b.setCenter({60, c.y});
          b.btnAnimations = Stay;
          b.setStatus(1);
        } else {
          b.setCenter({0, c.y});
          b.setImageEdgeInsets({0, 30, 0, 0});
          b.setImage(buttonImage("tq_suIcon_left.png"), ui::ControlStateNormal);
          b.setAlpha(0.5);
        }
        break;
      }
      case Top:
        if (b.screenFlag == 1) {
          // The centre goes first: setStatus(1) checks it against the edge lines at once and would
          // otherwise act on the old position.
          b.setCenter({c.x, 60});
          b.btnAnimations = Stay;
          b.setStatus(1);
        } else {
          b.setCenter({c.x, 0});
        }
        break;
      case Right:
        b.setCenter({b.windowWidth, c.y});
        b.setAlpha(0.5);
        b.setImage(buttonImage("tq_suIcon_right.png"), ui::ControlStateNormal);
        b.setImageEdgeInsets({0, 0, 0, 30});
        break;
      case Bottom:
        b.setCenter({c.x, b.windowHeight});
        break;
      default:
        break;
    }
  });
}

void KPTHelperBtn::doShowHelperVC() {
  const auto& maker = userCenterMaker();
  if (!maker) {
    ns::log("用户中心不可用");
    return;
  }
  // Weak, so callbacks that outlive the button neither keep it alive nor act on it.
  std::weak_ptr<KPTHelperBtn> weak = std::static_pointer_cast<KPTHelperBtn>(self());
  auto logout = [weak] {
    auto button = weak.lock();
    if (!button) return;
    if (button->FailedBlock) button->FailedBlock("注销", "-9");
    button->cancelTimer();
    button->destoryWindow();
  };
  auto back = [weak] {
    auto button = weak.lock();
    if (!button) return;
    button->destoryWindow();
    if (!ShareVale::sharedInstance()->isHideSuspend) show();
  };
  auto container = maker(std::move(logout), std::move(back));
  // Tested before the window is made and the button hidden, so a maker that returns nothing leaves
  // the button as it was.
  if (!container) return;

  auto window = std::make_shared<ui::Window>(ui::Screen::mainScreen()->bounds());
  keyWindow = window;
  window->setBackgroundColor(ui::Color::whiteColor());
  window->setRootViewController(std::make_shared<ui::ViewController>());
  window->setHidden(false);
  window->setWindowLevel(ui::WindowLevelStatusBar + 1);
  hide();
  container->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
  window->rootViewController()->presentViewController(container, false, nullptr);
}

void KPTHelperBtn::destoryWindow() {
  auto window = keyWindow;
  if (!window) return;
  std::weak_ptr<KPTHelperBtn> weak = std::static_pointer_cast<KPTHelperBtn>(self());
  // The closures own the window, so it lasts through the fade even if the button goes away
  // meanwhile.
  ui::View::animateWithDuration(
      0.3, [window] { window->setBackgroundColor(ui::Color::clearColor()); },
      [window, weak](bool) {
        if (auto root = window->rootViewController()) {
          root->removeFromParentViewController();
          if (root->isViewLoaded()) root->view()->removeFromSuperview();
        }
        window->setRootViewController(nullptr);
        window->setHidden(true);
        // A user centre opened again during the fade keeps its own window.
        auto button = weak.lock();
        if (button && button->keyWindow == window) button->keyWindow.reset();
      });
}

void KPTHelperBtn::startTimer() {
  ns::log("开启定时器");
  requestTimer();
}

void KPTHelperBtn::cancelTimer() {
  if (!timer) return;
  // Dropping the pointer alone would not stop a timer that the run loop still holds.
  timer->invalidate();
  timer = nullptr;
}

void KPTHelperBtn::requestTimer() {
  // A second login without a logout in between must not leave the old report running: it would
  // report for ever, and a logout would stop only the newest.
  cancelTimer();
  auto ticks = std::make_shared<int>(0);
  // The tick belongs to the timer, so a strong pointer back would keep both alive. The shared box
  // is needed because the tick is built before the timer exists; it is filled right afterwards.
  auto source = std::make_shared<std::weak_ptr<ns::Timer>>();
  auto tick = [ticks, source] {
    if (*ticks >= 1) {
      // Through source the callback stops the timer that sent this report, even if a later login
      // has replaced the timer member.
      TQLoginAPI::doUploadUserOlineTimeBlock([source](const ns::Value&) {
        // Play must stop: this report ends, and the game stays covered.
        if (auto running = source->lock()) running->invalidate();
        TQGameOverView::coverTheGame();
      });
    }
    ++*ticks;
  };
  auto t = ns::Timer::timer(ns::fromSeconds(kReportInterval), true, std::move(tick));
  *source = t;
  // The first tick comes at once and only counts, so reports go out at 120 s, 240 s, ...
  t->setFireDate(ns::Clock::current()->now());
  t->addToRunLoop(ns::RunLoop::main());
  timer = t;
}
