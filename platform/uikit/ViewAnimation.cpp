/*
 * Runs block animations: model values change at once, while a group remembers which layers were
 * touched and when its time ends. While a block runs, its group sits on top of a stack, and the
 * note functions record changed layers and starting opacities into that group. Afterwards the
 * group is attached to those layers and a timer is started. The group ends once, either when the
 * timer fires or when its layers' animations have been removed, and then hands the result to the
 * completion.
 */
#include "platform/uikit/ViewAnimation.h"

#include <algorithm>

#include "platform/uikit/Layer.h"
#include "platform/uikit/View.h"

namespace ui {
namespace detail {

namespace {
struct Context {
  std::shared_ptr<ViewAnimationGroup> group;  // the block being run, if any
};
std::vector<Context>& contexts() {
  static std::vector<Context> c;
  return c;
}
bool& animationsEnabled() {
  static bool e = true;
  return e;
}
int& suppressed() {
  static int s = 0;
  return s;
}
}  // namespace

// Records the layer once in the innermost running block's group; outside a block, or with
// animation off or suppressed, nothing is recorded.
void noteAnimatableChange(const std::shared_ptr<ca::Layer>& layer) {
  if (contexts().empty() || suppressed() > 0 || !animationsEnabled()) return;
  auto& group = contexts().back().group;
  if (!group || !layer) return;
  for (const auto& l : group->layers) {
    if (l.lock() == layer) return;
  }
  group->layers.push_back(layer);
}

void noteOpacityChange(const std::shared_ptr<ca::Layer>& layer, double from) {
  noteAnimatableChange(layer);
  if (contexts().empty() || suppressed() > 0 || !animationsEnabled() || !layer) return;
  auto& group = contexts().back().group;
  if (!group) return;
  // The first starting value wins: alpha going 1, 0.5, 0 within one block still animates from 1.
  // The raw pointer serves only as a key and is not dereferenced.
  for (const auto& [l, value] : group->opacityFrom)
    if (l == layer.get()) return;
  group->opacityFrom.emplace_back(layer.get(), from);
}

std::optional<double> ViewAnimationGroup::presentationOpacity(const ca::Layer* layer, double model) const {
  if (done) return std::nullopt;
  for (const auto& [l, from] : opacityFrom) {
    if (l != layer) continue;
    // Linear progress after the delay: from 1 to 0 with delay 0.1 and duration 0.4, 0.3 after the
    // start gives elapsed 0.2 and opacity 0.5.
    const double elapsed = loop::now() - begins - delay;
    if (elapsed <= 0) return from;
    if (duration <= 0 || elapsed >= duration) return model;
    return from + (model - from) * (elapsed / duration);
  }
  return std::nullopt;
}

// One removal already turns the result to NO, but the group ends only when the pending count
// reaches zero.
void ViewAnimationGroup::layerRemoved() {
  if (done) return;
  finished = false;
  if (--pendingLayers <= 0) finish(true);
}

void ViewAnimationGroup::timeUp() {
  if (done) return;
  for (const auto& l : layers) {
    if (auto layer = l.lock()) layer->detachViewAnimation(this);
  }
  finish(false);
}

void ViewAnimationGroup::finish(bool post) {
  // Set first, so a layerRemoved or timeUp arriving during the detaching below returns early and
  // the completion cannot run twice.
  done = true;
  timer.cancel();
  running.reset();
  auto keep = shared_from_this();
  for (const auto& l : layers) {
    if (auto layer = l.lock()) layer->detachViewAnimation(this);
  }
  if (!completion) return;
  auto block = std::move(completion);
  completion = nullptr;
  bool ok = finished;
  // Removal can happen in the middle of a caller's code, so its completion is posted; the timer
  // path calls it directly.
  if (post) {
    loop::post([block, ok] { block(ok); });
  } else {
    block(ok);
  }
}

}  // namespace detail

namespace {

void run(double duration, double delay, const std::function<void()>& animations, View::Completion completion) {
  auto group = std::make_shared<detail::ViewAnimationGroup>();
  group->completion = std::move(completion);
  group->running = loop::transitionBegins();
  // A stack lets a nested animation collect its own changes, then gives the outer block its group
  // back.
  detail::contexts().push_back({group});
  if (animations) animations();
  detail::contexts().pop_back();
  for (const auto& l : group->layers) {
    if (auto layer = l.lock()) layer->attachViewAnimation(group);
  }
  if (!detail::animationsEnabled() || detail::suppressed() > 0) {
    // Without animation the completion still comes in a later turn, at once.
    duration = 0;
    delay = 0;
  }
  group->begins = loop::now();
  group->delay = std::max(0.0, delay);
  group->duration = std::max(0.0, duration);
  // Negative values count as zero: delay -1 with duration 0.3 fires after 0.3.
  double total = std::max(0.0, delay) + std::max(0.0, duration);
  std::weak_ptr<detail::ViewAnimationGroup> weak = group;
  // The timer keeps the group alive until it fires or is cancelled.
  group->timer = loop::after(total, [group] { group->timeUp(); });
}

}  // namespace

void View::animateWithDuration(double duration, const std::function<void()>& animations) {
  run(duration, 0, animations, nullptr);
}
void View::animateWithDuration(double duration, const std::function<void()>& animations, Completion completion) {
  run(duration, 0, animations, std::move(completion));
}
void View::animateWithDuration(double duration, double delay, unsigned, const std::function<void()>& animations,
                               Completion completion) {
  run(duration, delay, animations, std::move(completion));
}
void View::animateWithDuration(double duration, double delay, double, double, unsigned,
                               const std::function<void()>& animations, Completion completion) {
  run(duration, delay, animations, std::move(completion));
}
void View::transitionWithView(const Ptr& view, double duration, unsigned, const std::function<void()>& animations,
                              Completion completion) {
  auto group = std::make_shared<detail::ViewAnimationGroup>();
  run(duration, 0, [&] {
    // Noted before the block runs, so the group has this layer even if the block changes nothing
    // animatable.
    if (view) detail::noteAnimatableChange(view->layer());
    if (animations) animations();
  }, std::move(completion));
}
void View::performWithoutAnimation(const std::function<void()>& actions) {
  // A counter rather than a flag, so an inner call returning does not end the outer call's
  // suppression.
  detail::suppressed()++;
  if (actions) actions();
  detail::suppressed()--;
}
bool View::areAnimationsEnabled() { return detail::animationsEnabled(); }
void View::setAnimationsEnabled(bool enabled) { detail::animationsEnabled() = enabled; }

}  // namespace ui
