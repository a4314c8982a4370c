/*
 * Shows a ring of pulsing dots, optionally with a caption whose trailing dots change on a timer.
 * Construction builds one dot and a replicator that repeats it, show starts the pulse, and dismiss
 * takes the layers and caption away. With a caption, the timer owns the view, so dismiss has to be
 * called to release it.
 */
#include "platformsdk/uikit/TQProgressDP.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>

#include "platform/foundation/Format.h"
#include "platform/uikit/Font.h"

TQProgressDP::TQProgressDP(cg::Rect frame) : ui::View(frame) { initLoadView(); }

void TQProgressDP::initLoadView() {
  const cg::Rect b = bounds();
  auto dot = ca::Layer::layer();
  // Near the top edge and centred, so that turning the copies about the replicator's centre
  // spreads them into a ring.
  dot->setPosition({b.size.width / 2, 10});
  dot->setBounds({0, 0, 13, 13});
  dot->cornerRadius = 6.5;
  dot->masksToBounds = true;
  dot->backgroundColor = ui::Color::grayColor();
  // Invisible until the pulse scales it.
  dot->setAffineTransform(cg::AffineTransformMakeScale(0, 0));

  auto replicator = ca::ReplicatorLayer::layer();
  replicator->setFrame(b);
  replicator->instanceCount = kDotCount;
  replicator->instanceTransform = cg::AffineTransformMakeRotation(2 * std::numbers::pi / kDotCount);
  // The delays add up to one pulse, so the wave runs round the ring without a gap. Ten dots, for
  // example, would stand 36 degrees apart and start a tenth of a pulse after one another.
  replicator->instanceDelay = kPulseDuration / kDotCount;
  replicator->addSublayer(dot);
  layer()->addSublayer(replicator);
  dotLayer_ = dot;
  replayer_ = replicator;
}

void TQProgressDP::showLoadView() {
  auto dot = dotLayer();
  if (!dot) return;
  auto pulse = ca::BasicAnimation::animationWithKeyPath("transform.scale");
  pulse->fromValue = 1.0;
  pulse->toValue = 0.0;
  pulse->duration = kPulseDuration;
  pulse->repeatCount = std::numeric_limits<double>::infinity();
  pulse->timingFunction.name = "easeInEaseOut";
  dot->addAnimation(pulse, "");
}

void TQProgressDP::show() { showLoadView(); }

void TQProgressDP::showWithTitle(const std::string& title) {
  auto keep = shared_from_this();
  // A second caption replaces the first: its timer would otherwise keep the view alive for ever
  // and its label would stay behind after dismiss.
  if (auto t = timer()) t->invalidate();
  timer_.reset();
  if (auto caption = label()) caption->removeFromSuperview();
  title_ = title;
  showLoadView();
  auto replicator = replayer();
  const cg::Rect rf = replicator ? replicator->frame() : bounds();
  auto caption = ui::make<ui::Label>();
  caption->setTextColor(ui::Color::grayColor());
  caption->setFrame({0, rf.origin.y + rf.size.height + 8, 0, 0});
  caption->setText(ns::format("%@...", title_));
  caption->setFont(ui::Font::systemFontOfSize(15));
  // Sized while all three dots are shown, the widest caption, so the shorter ones fit without
  // another sizing. The centre is set afterwards because sizing changes the width.
  caption->sizeToFit();
  caption->setCenter({rf.size.width / 2, caption->center().y});
  addSubview(caption);
  caption->setTag(0);
  label_ = caption;
  // The timer holds the view, as a timer holds its target, until dismiss.
  auto self = std::static_pointer_cast<TQProgressDP>(shared_from_this());
  timer_ = ns::Timer::scheduledTimer(std::chrono::milliseconds(200), true,
                                     [self] { self->changeLable(); });
}

// The tag names the caption to show next. The first tick repeats the three dots, so they stay for
// about 400 ms; after that each of the three steps lasts 200 ms.
void TQProgressDP::changeLable() {
  auto caption = label();
  if (!caption) return;
  switch (caption->tag()) {
    case 0:
      caption->setText(ns::format("%@...", title_));
      caption->setTag(1);
      break;
    case 1:
      caption->setText(ns::format("%@..", title_));
      caption->setTag(2);
      break;
    case 2:
      caption->setText(ns::format("%@.", title_));
      caption->setTag(0);
      break;
    default:
      break;
  }
}

void TQProgressDP::dismiss() {
  // The timer may hold the last reference; without this one, invalidating it could destroy the
  // view before timer_ is reset.
  auto keep = shared_from_this();
  if (auto dot = dotLayer()) dot->removeAllAnimations();
  if (auto replicator = replayer()) replicator->removeFromSuperlayer();
  if (auto caption = label()) caption->removeFromSuperview();
  if (auto t = timer()) t->invalidate();
  timer_.reset();
}
