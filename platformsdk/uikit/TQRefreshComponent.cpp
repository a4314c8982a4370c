/*
 * Holds the state, callbacks and scroll view observation shared by the refresh controls. Attaching
 * to a scroll view records its inset and registers observers, which forward offset, size and pan
 * changes to methods that subclasses override. beginRefreshing moves the control to refreshing, or
 * to a waiting state until it is drawn; the subclass then calls executeRefreshingCallback when its
 * own animation or delay is over. Owners call endRefreshing to return to idle.
 */
#include "platformsdk/uikit/TQRefreshComponent.h"

#include "platform/foundation/Dispatch.h"
#include "platformsdk/uikit/UIView+TQExtension.h"

// The pan observer is registered under this raw pointer, so it must be removed before the object
// goes away.
TQRefreshComponent::~TQRefreshComponent() { removeObservers(); }

void TQRefreshComponent::initWithFrame(cg::Rect frame) {
  setFrame(frame);
  prepare();
  // Written directly instead of through the virtual setState, so no subclass runs its transition
  // effects during set-up.
  state_ = TQRefreshStateIdle;
}

void TQRefreshComponent::prepare() {
  setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
  setBackgroundColor(ui::Color::clearColor());
}

void TQRefreshComponent::setState(TQRefreshState state) {
  state_ = state;
  std::weak_ptr<ui::View> weak = self();
  // Layout is requested in a later main-queue turn, after subclass overrides have finished
  // changing titles and images.
  ns::dispatchMain([weak] {
    if (auto me = weak.lock()) me->setNeedsLayout();
  });
}

void TQRefreshComponent::setPullingPercent(double percent) {
  // Stored even while refreshing, where the alpha stays untouched, so setAutomaticallyChangeAlpha
  // can use it later.
  pullingPercent_ = percent;
  if (isRefreshing()) return;
  if (automaticallyChangeAlpha_) setAlpha(percent);
}

void TQRefreshComponent::setAutomaticallyChangeAlpha(bool on) {
  automaticallyChangeAlpha_ = on;
  if (isRefreshing()) return;
  setAlpha(on ? pullingPercent_ : 1.0);
}

void TQRefreshComponent::setRefreshingTarget(const std::shared_ptr<ns::Object>& target,
                                             Action action) {
  refreshingTarget_ = target;
  refreshingAction_ = std::move(action);
}

void TQRefreshComponent::beginRefreshing() {
  // Holds the control for the length of this call, as the animation block captures a bare this.
  auto keep = self();
  ui::View::animateWithDuration(0.25, [this] { setAlpha(1.0); });
  pullingPercent_ = 1.0;
  if (window()) {
    setState(TQRefreshStateRefreshing);
  } else if (state_ != TQRefreshStateRefreshing) {
    // Not on screen yet: the first drawing pass starts the refresh.
    setState(TQRefreshStateWillRefresh);
    setNeedsDisplay();
  }
}

void TQRefreshComponent::beginRefreshingWithCompletionBlock(Block completion) {
  beginRefreshingCompletionBlock_ = std::move(completion);
  beginRefreshing();
}

void TQRefreshComponent::endRefreshing() { setState(TQRefreshStateIdle); }

void TQRefreshComponent::endRefreshingWithCompletionBlock(Block completion) {
  endRefreshingCompletionBlock_ = std::move(completion);
  endRefreshing();
}

bool TQRefreshComponent::isRefreshing() const {
  return state_ == TQRefreshStateRefreshing || state_ == TQRefreshStateWillRefresh;
}

void TQRefreshComponent::executeRefreshingCallback() {
  auto me = std::static_pointer_cast<TQRefreshComponent>(self());
  // The strong capture keeps the control alive until the callbacks have run: first the block, then
  // the target's action, then the begin completion. If the target is gone, its action is skipped
  // and the others still run.
  ns::dispatchMain([me] {
    if (me->refreshingBlock_) me->refreshingBlock_();
    if (me->refreshingAction_) {
      if (auto target = me->refreshingTarget_.lock()) me->refreshingAction_(*target, *me);
    }
    if (me->beginRefreshingCompletionBlock_) me->beginRefreshingCompletionBlock_();
  });
}

void TQRefreshComponent::drawRect(cg::Rect rect) {
  ui::View::drawRect(rect);
  if (state_ == TQRefreshStateWillRefresh) setState(TQRefreshStateRefreshing);
}

void TQRefreshComponent::layoutSubviews() {
  placeSubviews();
  ui::View::layoutSubviews();
}

void TQRefreshComponent::willMoveToSuperview(const ui::View::Ptr& newSuperview) {
  ui::View::willMoveToSuperview(newSuperview);
  if (!newSuperview) {
    removeObservers();
    return;
  }
  auto scroll = std::dynamic_pointer_cast<ui::ScrollView>(newSuperview);
  if (!scroll) return;
  // Clears earlier registrations first, so attaching again does not deliver each change twice.
  removeObservers();
  TQExtension::setTQ_w(*this, scroll->frame().size.width);
  TQExtension::setTQ_x(*this, 0);
  // Must be set before addObservers, which reads it and does nothing without a scroll view.
  scrollView_ = scroll;
  // Lets an empty or short list be pulled.
  scroll->alwaysBounceVertical = true;
  // Taken before TQRefreshAutoFooter adds its own height, which it does after the base call.
  scrollViewOriginalInset_ = scroll->contentInset();
  addObservers();
}

void TQRefreshComponent::addObservers() {
  auto scroll = scrollView_.lock();
  if (!scroll) return;
  observed_ = scroll;
  // The scroll view stores these closures, so they hold the control weakly and do not extend its
  // life.
  std::weak_ptr<TQRefreshComponent> weak = std::static_pointer_cast<TQRefreshComponent>(self());
  // Size changes reach a hidden control too (footers keep their place); offsets and pans do not.
  offsetObserver_ =
      scroll->addContentOffsetObserver([weak](cg::Point oldValue, cg::Point newValue) {
        auto me = weak.lock();
        if (!me || !me->isUserInteractionEnabled() || me->isHidden()) return;
        me->scrollViewContentOffsetDidChange(oldValue, newValue);
      });
  sizeObserver_ = scroll->addContentSizeObserver([weak](cg::Size oldValue, cg::Size newValue) {
    auto me = weak.lock();
    if (!me || !me->isUserInteractionEnabled()) return;
    me->scrollViewContentSizeDidChange(oldValue, newValue);
  });
  observedPan_ = scroll->panGestureRecognizer();
  observedPan_->addObserver(
      this, "state", ns::KeyValueObservingOptionOld | ns::KeyValueObservingOptionNew,
      [weak](const std::string&, const ns::KeyValueChange& change) {
        auto me = weak.lock();
        if (!me || !me->isUserInteractionEnabled() || me->isHidden()) return;
        me->scrollViewPanStateDidChange(
            static_cast<ui::GestureRecognizerState>(change.oldValue.longLongValue()),
            static_cast<ui::GestureRecognizerState>(change.newValue.longLongValue()));
      });
}

// Repeated calls do no harm: the first one clears the remembered scroll view and recogniser, and
// the next finds nothing to remove.
void TQRefreshComponent::removeObservers() {
  if (auto scroll = observed_.lock()) {
    scroll->removeObserver(offsetObserver_);
    scroll->removeObserver(sizeObserver_);
  }
  observed_.reset();
  offsetObserver_ = sizeObserver_ = 0;
  if (observedPan_) observedPan_->removeObserver(this, "state");
  observedPan_.reset();  // the recogniser is forgotten
}
