// The play-time stop: a full-screen dim layer with a white card telling a minor that today's play
// time is used up. It takes every touch in its frame, so the game beneath can no longer be played,
// and it has no button: nothing removes it for the rest of the process. It lives in a window of
// its own above every other, so no platform window that opens or closes later covers it or takes
// it away.
#pragma once

#include <limits>
#include <memory>

#include "platform/uikit/Label.h"
#include "platform/uikit/View.h"
#include "platform/uikit/Window.h"

class TQGameOverView : public ui::View {
 public:
  static constexpr const char* kTitle = "防沉迷提示";
  static constexpr const char* kMessage =
      "根据国家规定，未成年玩家每日在线时间受限。您今天的游戏时间已经到达上限。";

  // Above every window the platform or the system shows (alerts, the keyboard).
  static constexpr ui::WindowLevel kWindowLevel = std::numeric_limits<ui::WindowLevel>::max();

  // A new overlay over `frame`, built at once.
  static std::shared_ptr<TQGameOverView> initWithFrame(cg::Rect frame);
  // Covers the game for good: the overlay, over the main screen, in its own window. A second stop
  // keeps the first cover.
  static std::shared_ptr<TQGameOverView> coverTheGame();
  // The window of the cover, or nullptr before the first stop.
  static std::shared_ptr<ui::Window> coverWindow();
  // Takes the cover down. Only for tests, which each start from a fresh game.
  static void removeCover();

  using ui::View::View;
  std::string className() const override { return "TQGameOverView"; }

  void _initUI();

  // Every point of the frame lands on the overlay itself, never on the card's labels or the game.
  Ptr hitTest(cg::Point p, const ui::Event* event) override;

  std::shared_ptr<ui::View> card;
  std::shared_ptr<ui::Label> titleLabel;
  std::shared_ptr<ui::Label> messageLabel;
};
