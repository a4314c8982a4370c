// Gesture recognisers: tap and pan, with target actions and a delegate that may refuse a touch or
// the start of a gesture. The window feeds them the touches of the views they are attached to (or
// of those views' subviews); recognising a gesture cancels the touches in the view by default.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/KeyValueObserving.h"
#include "platform/foundation/Object.h"
#include "platform/graphics/Geometry.h"
#include "platform/uikit/Responder.h"

namespace ui {

class View;
class GestureRecognizer;

enum class GestureRecognizerState { Possible, Began, Changed, Ended, Cancelled, Failed, Recognized = Ended };

// Optional methods answer nullopt when not implemented (the platform's default applies).
class GestureRecognizerDelegate {
 public:
  virtual ~GestureRecognizerDelegate() = default;
  virtual std::optional<bool> gestureRecognizerShouldBegin(GestureRecognizer&) { return std::nullopt; }
  virtual std::optional<bool> gestureRecognizerShouldReceiveTouch(GestureRecognizer&, const Touch&) { return std::nullopt; }
  virtual std::optional<bool> gestureRecognizerShouldRecognizeSimultaneously(GestureRecognizer&, GestureRecognizer&) {
    return std::nullopt;
  }
};

// "state" is observable (its number: 0 possible, 1 began, 2 changed, 3 ended, 4 cancelled,
// 5 failed).
class GestureRecognizer : public ns::Object, public ns::KeyValueObservable {
 public:
  using Action = std::function<void(GestureRecognizer&)>;
  GestureRecognizer() = default;
  explicit GestureRecognizer(Action action) { addTarget(std::move(action)); }
  std::string className() const override { return "UIGestureRecognizer"; }

  void addTarget(Action action) {
    if (action) actions_.push_back(std::move(action));
  }
  void removeAllTargets() { actions_.clear(); }
  std::size_t targetCount() const { return actions_.size(); }
  // The target actions in the order they were added (what another recognizer can be wired to).
  const std::vector<Action>& targets() const { return actions_; }

  std::shared_ptr<View> view() const { return view_.lock(); }
  void setView(const std::shared_ptr<View>& v) { view_ = v; }
  GestureRecognizerState state() const { return state_; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool e) { enabled_ = e; }
  bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
  void setCancelsTouchesInView(bool c) { cancelsTouchesInView_ = c; }
  bool delaysTouchesBegan() const { return delaysTouchesBegan_; }
  void setDelaysTouchesBegan(bool d) { delaysTouchesBegan_ = d; }
  std::shared_ptr<GestureRecognizerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<GestureRecognizerDelegate>& d) { delegate_ = d; }
  cg::Point locationInView(const std::shared_ptr<View>& view) const;

  // Observers of state changes (a short way to observing the "state" key).
  using StateObserver = std::function<void(GestureRecognizerState oldState, GestureRecognizerState newState)>;
  void addStateObserver(StateObserver o) { observers_.push_back(std::move(o)); }

  // Fed by the window.
  bool shouldReceive(const Touch& touch);
  bool shouldBegin();
  virtual void touchBegan(const Touch&) {}
  virtual void touchMoved(const Touch&) {}
  virtual void touchEnded(const Touch&) {}
  virtual void touchCancelled(const Touch&) { setState(GestureRecognizerState::Cancelled); }
  virtual bool isTap() const { return false; }
  void reset() { state_ = GestureRecognizerState::Possible; }

  // Sets the state and sends the actions for Began, Changed, Ended and Cancelled.
  void setState(GestureRecognizerState s);
  // Fires the actions as a recognised gesture (for a test that drives one recogniser directly).
  void sendActions();

 protected:
  ns::Value valueForObservedKey(const std::string& key) const override;
  cg::Point location_;  // in the window
  std::weak_ptr<class Window> window_;

 private:
  std::vector<Action> actions_;
  std::vector<StateObserver> observers_;
  std::weak_ptr<View> view_;
  std::weak_ptr<GestureRecognizerDelegate> delegate_;
  GestureRecognizerState state_ = GestureRecognizerState::Possible;
  bool enabled_ = true;
  bool cancelsTouchesInView_ = true;
  bool delaysTouchesBegan_ = false;
};

class TapGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  std::string className() const override { return "UITapGestureRecognizer"; }
  int numberOfTapsRequired = 1;
  int numberOfTouchesRequired = 1;
  // Movement beyond this many points turns a tap into a failure.
  static constexpr double kSlop = 10;

  void touchBegan(const Touch& t) override;
  void touchMoved(const Touch& t) override;
  void touchEnded(const Touch& t) override;
  bool isTap() const override { return true; }

 private:
  cg::Point start_;
  bool failed_ = false;
};

class PanGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  std::string className() const override { return "UIPanGestureRecognizer"; }
  static constexpr double kHysteresis = 10;

  cg::Point translationInView(const std::shared_ptr<View>& view) const;
  void setTranslation(cg::Point t, const std::shared_ptr<View>& view);
  cg::Point velocityInView(const std::shared_ptr<View>& view) const;

  void touchBegan(const Touch& t) override;
  void touchMoved(const Touch& t) override;
  void touchEnded(const Touch& t) override;

 private:
  cg::Point start_;       // window coordinates of the translation's origin
  cg::Point last_;
  cg::Point velocity_;
  double lastTime_ = 0;
};

class LongPressGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  std::string className() const override { return "UILongPressGestureRecognizer"; }
  double minimumPressDuration = 0.5;
  void touchBegan(const Touch& t) override;
  void touchMoved(const Touch& t) override;
  void touchEnded(const Touch& t) override;

 private:
  double began_ = 0;
  bool failed_ = false;
};

}  // namespace ui
