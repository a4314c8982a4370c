/*
 * Draws page-load progress by resizing one child bar to a fraction of the view's width. progress_
 * is the shared state: setProgress stores it and moves the bar, and handleTimer reads it back to
 * work out the next step. stopProgress or clearTimer has to end a started run, since the timer's
 * block owns the view.
 */
#include "paylane/pay/ui/MQPWebProgress.h"

#include <chrono>

#include "platform/uikit/Color.h"

namespace {
constexpr double kAnimation = 0.27;
constexpr double kFadeDelay = 0.1;
}  // namespace

MQPWebProgress::MQPWebProgress(cg::Rect frame) : View(frame) {}

std::shared_ptr<MQPWebProgress> MQPWebProgress::create(cg::Rect frame) {
  auto line = ui::make<MQPWebProgress>(frame);
  line->configureViews();
  return line;
}

MQPWebProgress::~MQPWebProgress() { clearTimer(); }

void MQPWebProgress::configureViews() {
  setUserInteractionEnabled(false);
  setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
  progressBarView_ = ui::make<ui::View>(bounds());
  progressBarView_->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
  progressBarView_->setBackgroundColor(ui::Color::colorWithRed(0, 2.0 / 3, 1, 1));
  addSubview(progressBarView_);
}

void MQPWebProgress::setProgress(float progress, bool animated) {
  progress_ = progress;
  if (!progressBarView_) return;
  auto bar = progressBarView_;
  const double width = bounds().size.width * progress;
  ui::View::animateWithDuration(animated && progress > 0 ? kAnimation : 0, 0, 0, [bar, width] {
    cg::Rect f = bar->frame();
    f.size.width = width;
    bar->setFrame(f);
  }, nullptr);
  // The fade begins 0.1 s in, and the width drops to 0 in the completion, when the bar can no
  // longer be seen.
  if (progress >= 1) {
    // The bar's layer holds the fade until it ends: the completion must not hold the bar.
    std::weak_ptr<ui::View> weakBar = bar;
    ui::View::animateWithDuration(animated ? kAnimation : 0, kFadeDelay, 0, [bar] { bar->setAlpha(0); },
                                  [weakBar](bool) {
                                    auto bar = weakBar.lock();
                                    if (!bar) return;
                                    cg::Rect f = bar->frame();
                                    f.size.width = 0;
                                    bar->setFrame(f);
                                  });
  } else {
    // Brings back a bar that an earlier run faded out; without this a restarted line would stay
    // invisible.
    ui::View::animateWithDuration(animated ? kAnimation : 0, 0, 0, [bar] { bar->setAlpha(1); }, nullptr);
  }
}

void MQPWebProgress::startProgress() {
  setProgress(0.001f);
  // A timer from an earlier start must go first, or two would tick and double the creep.
  clearTimer();
  // The timer holds the view for as long as it runs.
  auto self = std::static_pointer_cast<MQPWebProgress>(shared_from_this());
  timer_ = ns::Timer::scheduledTimer(std::chrono::milliseconds(20), true, [self] { self->handleTimer(); });
}

void MQPWebProgress::handleTimer() {
  const float p = progress_;
  // At 50 ticks a second, 0.006 adds 0.3 per second, so 0.7 takes about 2.3 s; 0.0013 then needs
  // about 3 s more to pass 0.9.
  if (p <= 0.7) {
    setProgress(p + 0.006f, true);
  } else if (p <= 0.9) {
    setProgress(p + 0.0013f, true);
  }
}

void MQPWebProgress::stopProgress() {
  setProgress(1.0f, true);
  clearTimer();
}

void MQPWebProgress::clearTimer() {
  if (timer_) timer_->invalidate();
  timer_.reset();
}
