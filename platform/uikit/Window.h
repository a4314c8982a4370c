// A window: the root of a view tree, with a level, key status, visibility and a root view
// controller. It is also where simulated touches enter: a touch is hit-tested, offered to the
// gesture recognisers on the hit view and its ancestors, and delivered to the hit view (which hands
// it up the responder chain) unless a recogniser takes it. A touch that lands in a navigation
// controller's views while it moves between screens is ignored.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "platform/uikit/View.h"

namespace ui {

class ViewController;
class GestureRecognizer;

using WindowLevel = double;
inline constexpr WindowLevel WindowLevelNormal = 0;
inline constexpr WindowLevel WindowLevelStatusBar = 1000;
inline constexpr WindowLevel WindowLevelAlert = 2000;

class Window : public View {
 public:
  using Ptr = std::shared_ptr<Window>;
  // A window starts hidden; the default frame is the main screen's bounds.
  Window();
  explicit Window(cg::Rect frame);
  ~Window() override;
  std::string className() const override { return "UIWindow"; }

  WindowLevel windowLevel() const { return level_; }
  void setWindowLevel(WindowLevel level);
  std::shared_ptr<ViewController> rootViewController() const { return root_; }
  void setRootViewController(const std::shared_ptr<ViewController>& controller);

  void makeKeyAndVisible();
  void makeKeyWindow();
  bool isKeyWindow() const;
  // Whether key status may pass to this window when the key window goes (the keyboard's never).
  virtual bool canBecomeKeyWindow() const { return true; }
  virtual void becomeKeyWindow() {}
  virtual void resignKeyWindow() {}
  void setHidden(bool hidden) override;
  void setFrame(cg::Rect frame) override;

  std::shared_ptr<Responder> nextResponder() const override;

  // Simulated touches in window coordinates (one finger). Each answers whether a view took the
  // touch (not one ignored during a navigation transition).
  bool touchDown(cg::Point p);
  void touchMove(cg::Point p);
  void touchUp(cg::Point p);
  void touchCancel();
  bool tap(cg::Point p);
  // Moves in `steps` equal moves between touch-down and touch-up.
  bool drag(cg::Point from, cg::Point to, int steps = 5);
  bool isTouching() const { return touch_ != nullptr; }

  // Internal: the order in which windows became visible.
  unsigned long visibleOrder() const { return order_; }

  // Internal: presentations and dismissals in a window run one at a time. The turn marks one as
  // running until it ends; a request made meanwhile waits in line and runs, in the order asked,
  // once none is running. A turn dropped without ending (its finish discarded with the loop's
  // work) drops the requests waiting for it.
  struct PresentationTurn;
  std::shared_ptr<PresentationTurn> presentationBegins();
  static void presentationEnds(std::shared_ptr<PresentationTurn>& turn);
  bool presentationRunning() const { return !presenting_.expired(); }
  void afterPresentation(std::function<void()> request);
  void runWaitingPresentations();

 private:
  void becameVisible();
  void becameHidden();
  void installRootView();
  WindowLevel level_ = WindowLevelNormal;
  std::shared_ptr<ViewController> root_;
  unsigned long order_ = 0;
  bool registered_ = false;
  std::weak_ptr<PresentationTurn> presenting_;
  std::deque<std::function<void()>> waitingPresentations_;

  std::shared_ptr<Touch> touch_;
  std::shared_ptr<View> touchView_;
  std::vector<std::shared_ptr<GestureRecognizer>> touchRecognizers_;
  bool touchCancelled_ = false;
};

using WindowPtr = Window::Ptr;

}  // namespace ui
