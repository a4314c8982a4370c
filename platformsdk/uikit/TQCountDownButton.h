// The verification-code button: once started it counts down once a second, titling itself per
// tick (a caller's block, else "%d秒") and at the end (a caller's block, else "重新获取").
// The running timer holds the button until the countdown ends. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Timer.h"
#include "platform/uikit/Button.h"

class TQCountDownButton : public ui::Button {
 public:
  using DidChangeBlock = std::function<std::string(TQCountDownButton& button, int second)>;
  using DidFinishedBlock = std::function<std::string(TQCountDownButton& button, int totalSecond)>;
  using TouchedDownBlock = std::function<void(TQCountDownButton& button, long tag)>;

  using ui::Button::Button;
  std::string className() const override { return "TQCountDownButton"; }

  // Starts a repeating 1 s timer on the current run loop; the title changes from the first tick.
  // A countdown already running is ended first, and a length below 1 counts as 1 (the first tick
  // ends it), so no timer can run on unseen.
  void startWithSecond(int second);
  void didChange(DidChangeBlock block) { didChangeBlock_ = std::move(block); }
  void didFinished(DidFinishedBlock block) { didFinishedBlock_ = std::move(block); }
  void addToucheHandler(TouchedDownBlock block);
  void touched(ui::Control& sender);
  void timerStart(const ns::TimerPtr& timer);
  void stop();

  std::int32_t second() const { return second_; }
  std::int32_t totalSecond() const { return totalSecond_; }
  const ns::TimerPtr& timer() const { return timer_; }

 private:
  std::int32_t second_ = 0;
  std::int32_t totalSecond_ = 0;
  ns::TimerPtr timer_;
  DidChangeBlock didChangeBlock_;
  DidFinishedBlock didFinishedBlock_;
  TouchedDownBlock touchedDownBlock_;
};
