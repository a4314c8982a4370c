/*
 * Drives the button's title from a repeating timer and passes taps to a stored block.
 * startWithSecond sets both counters, timerStart lowers one per tick, and stop ends the timer and
 * restores the full count.
 */
#include "platformsdk/uikit/TQCountDownButton.h"

#include <chrono>

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"

void TQCountDownButton::startWithSecond(int second) {
  ns::log("倒计时内部函数调用成功");
  // Invalidated directly rather than through stop, so a restart doesn't run the finished block for
  // the abandoned countdown.
  if (timer_ && timer_->isValid()) timer_->invalidate();
  totalSecond_ = second;
  second_ = second;
  auto self = std::static_pointer_cast<TQCountDownButton>(shared_from_this());
  // The block holds the button strongly: the timer keeps its target until invalidated.
  timer_ = ns::Timer::scheduledTimer(std::chrono::seconds(1), true,
                                     [self] { self->timerStart(self->timer_); });
}

void TQCountDownButton::addToucheHandler(TouchedDownBlock block) {
  touchedDownBlock_ = std::move(block);
  std::weak_ptr<TQCountDownButton> weak =
      std::static_pointer_cast<TQCountDownButton>(shared_from_this());
  addTarget(
      nullptr,
      [weak](ui::Control& sender) {
        if (auto me = weak.lock()) me->touched(sender);
      },
      ui::ControlEventTouchUpInside);
}

void TQCountDownButton::touched(ui::Control& sender) {
  if (!touchedDownBlock_) return;
  auto keep = shared_from_this();
  touchedDownBlock_(*this, sender.tag());
}

void TQCountDownButton::timerStart(const ns::TimerPtr&) {
  // Started with 3, the ticks show 2, then 1, and the third one stops, so zero is never shown.
  if (second_ <= 1) {
    stop();
    return;
  }
  --second_;
  auto keep = shared_from_this();
  std::string title =
      didChangeBlock_ ? didChangeBlock_(*this, second_) : ns::format("%d秒", second_);
  setTitle(title, ui::ControlStateNormal);
}

void TQCountDownButton::stop() {
  // A repeated stop ends here, so the finished block runs once per countdown.
  if (!timer_ || !timer_->isValid()) return;
  // Invalidating releases the timer's hold, which may be the last one on this button.
  auto keep = shared_from_this();
  timer_->invalidate();
  second_ = totalSecond_;
  std::string title =
      didFinishedBlock_ ? didFinishedBlock_(*this, totalSecond_) : std::string("重新获取");
  setTitle(title, ui::ControlStateNormal);
}
