/*
 * Draws a progress line by moving the stroke end of a fixed path on a repeating timer. The timer
 * is created paused, startLoad sets it running, and finishedLoad ends it for good before filling
 * the line. The progress is simulated from elapsed ticks and does not measure the load.
 */
#include "platformsdk/uikit/TQWebProgressLayer.h"

#include <chrono>

#include "platform/foundation/Dispatch.h"
#include "platform/uikit/BezierPath.h"
#include "platform/uikit/Screen.h"
#include "platformsdk/uikit/NSTimer+TQAddition.h"

namespace {
constexpr double kTick = 0.03;
}

std::shared_ptr<TQWebProgressLayer> TQWebProgressLayer::layerWithFrame(cg::Rect frame) {
  auto layer = std::make_shared<TQWebProgressLayer>();
  // Kept out of the constructor because it calls shared_from_this, which needs the layer to be
  // owned already.
  layer->initialize();
  layer->setFrame(frame);
  return layer;
}

TQWebProgressLayer::~TQWebProgressLayer() { closeTimer(); }

void TQWebProgressLayer::initialize() {
  setAnchorPoint({0, 0.5});
  lineWidth = 2;
  strokeColor = cg::Color{1.0, 127.0 / 255.0, 0, 1};
  // The layer owns the timer, so the timer's block holds the layer weakly to avoid a cycle.
  std::weak_ptr<TQWebProgressLayer> weak =
      std::static_pointer_cast<TQWebProgressLayer>(shared_from_this());
  timer_ =
      TQAddition::qe_scheduledTimerWithTimeInterval(kTick, true, [weak](const ns::TimerPtr& timer) {
        if (auto self = weak.lock()) self->pathChanged(timer);
      });
  TQAddition::pause(timer_);
  auto line = ui::BezierPath::bezierPath();
  line->moveToPoint({0, 2});
  line->addLineToPoint({ui::Screen::mainScreen()->bounds().size.width, 2});
  path = line;
  strokeEnd = 0;
  plusWidth_ = 0.01;
}

void TQWebProgressLayer::startLoad() { TQAddition::resumeWithTimeInterval(timer_, kTick); }

void TQWebProgressLayer::finishedLoad() {
  closeTimer();
  ca::Transaction::begin();
  // Without this the change of stroke end would animate implicitly instead of jumping.
  ca::Transaction::setDisableActions(true);
  strokeEnd = 1.0;
  ca::Transaction::commit();
  // The strong reference keeps the layer alive until the delayed removal has run.
  auto self = shared_from_this();
  ns::dispatchMainAfter(std::chrono::milliseconds(250), [self] {
    auto layer = std::static_pointer_cast<TQWebProgressLayer>(self);
    layer->hidden = true;
    layer->removeFromSuperlayer();
  });
}

void TQWebProgressLayer::closeTimer() {
  if (timer_) timer_->invalidate();
  timer_.reset();
}

void TQWebProgressLayer::pathChanged(const ns::TimerPtr& timer) {
  if (strokeEnd >= 0.97) {
    TQAddition::pause(timer);
    return;
  }
  ca::Transaction::begin();
  ca::Transaction::setDisableActions(true);
  strokeEnd += plusWidth_;
  // At 0.01 per 0.03 s tick, 80 % takes about 2.4 s; the remaining 17 % at 0.001 takes about 5 s
  // more.
  if (strokeEnd > 0.8) plusWidth_ = 0.001;
  ca::Transaction::commit();
}
