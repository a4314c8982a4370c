// The floating helper button over the game, and the online-time report of the logged-in player.
// One shared instance, made on first use in the window then on top and kept for the process:
// half hidden at an edge (docked) or fully visible (free); a drag beyond a 30 pt dead zone moves
// it, and on release it snaps to the nearest edge; a tap opens the user centre. While a login
// lasts it reports every 120 s that the player is still playing; when the server answers that a
// minor's play time is used up, a TQGameOverView covers the game for good.
// Main thread only. Not the user centre itself: the button owns the window the user centre lives
// in, and the user centre's library hands it the maker of the user centre's container.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Timer.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"
#include "platformsdk/core/LoginResult.h"

class KPTHelperBtn : public ui::Button {
 public:
  // Where a release sends the button (btnAnimations).
  enum Target { Left = 0, Top = 1, Right = 2, Bottom = 3, Stay = 4 };
  static constexpr double kReportInterval = 120;  // seconds
  static constexpr double kDeadZone = 30;         // points a drag must leave before it moves
  static constexpr double kSpeed = 600;           // points per second of a move under the finger

  using FailedCallback = std::function<void(const std::string& message, const std::string& code)>;
  // Makes the user centre's container, ending through the two blocks it is given: a logout and a
  // close. The user centre's library installs it at start-up (it builds on this one).
  using UserCenterMaker = std::function<ui::ViewControllerPtr(std::function<void()> logoutBlock,
                                                              std::function<void()> backBlock)>;

  // The instance, made on first use.
  static std::shared_ptr<KPTHelperBtn> shared();
  // Takes the shared button out of its window and cancels its report; the next shared() makes a
  // new one in the window then on top. For tests, which each bring their own windows.
  static void destroyShared();

  // Unhides the button and brings it to the front of its window. Callers check
  // ShareVale::isHideSuspend first.
  static void show();
  static void hide();

  // Without a maker (an app built without the user centre) a tap opens nothing.
  static void setUserCenterMaker(UserCenterMaker maker);

  KPTHelperBtn() = default;
  std::string className() const override { return "KPTHelperBtn"; }

  // Starts the online-time report (a running one is cancelled first). Called by the login road
  // after each successful login, once it has set FailedBlock and loginData.
  void startTimer();
  // Cancels and drops the report timer, if any (logout).
  void cancelTimer();
  // Opens the user centre in a window of its own over the game: the action of a tap.
  void doShowHelperVC();
  // Fades the user-centre window out (0.3 s), then takes it down.
  void destoryWindow();

  int status() const { return status_; }
  // Storing the state also moves a free button off an edge line.
  void setStatus(int status);

  int btnAnimations = Stay;
  int screenFlag = 0;  // 1 in portrait (height above width)
  bool isMoving = false;
  int touchCount = 0;
  double windowWidth = 0;   // W: of the window on top when the button was made, never updated
  double windowHeight = 0;  // H
  // The online-time report: ticks on the main run loop's clock.
  ns::TimerPtr timer;
  // The game's login failure block, set by the login road; reports a logout from the user centre.
  FailedCallback FailedBlock;
  // The reply of the current login, set by the login road.
  std::shared_ptr<LoginResult> loginData;
  // The user-centre window while it is open.
  std::shared_ptr<ui::Window> keyWindow;

  void touchesMoved(const ui::Touches& touches, const ui::Event* event) override;
  // Release (touch-up-inside): a tap opens the user centre, the end of a drag snaps.
  void endDo();

  void recordScreenStatus();
  void moveWhenTouchToChangesStatus();
  void starMoveToCenter(cg::Point point);
  int checkingDirection() const;
  void startAnimation(int target);
  void requestTimer();

 private:
  void setUp();
  int status_ = 0;
};
