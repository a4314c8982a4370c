/*
 * Builds the HUD's views and runs its show and hide life cycle; drawing, constraint building and
 * animation are handed to the hudcore helpers. A show either waits out the grace time or goes
 * straight to showUsingAnimation; a hide may wait for the minimum show time, then passes through
 * hideUsingAnimation to done, which reports the end. The steps share finished_, showStarted_ and
 * useAnimation_, and timers started by one step are cancelled by others. Setters ignore unchanged
 * values, then either redraw, rebuild the indicator or mark constraints for the next layout pass.
 * A HUD must be owned by a shared pointer before commonInit runs.
 */
#include "platformsdk/uikit/TQProgressHUD.h"

#include <chrono>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Device.h"
#include "platformsdk/uikit/ProgressHUDCore.h"

namespace {

using ui::Color;

// std::stoi reads the leading integer, so "12.4" gives 12 and false. A string it cannot parse
// throws, and is treated as 13 or later.
bool systemAtLeast13() {
  const std::string v = ui::Device::currentDevice()->systemVersion();
  try {
    return std::stoi(v) >= 13;
  } catch (...) {
    return true;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TQBackgroundView

TQBackgroundView::TQBackgroundView(cg::Rect frame)
    : ui::View(frame), style_(TQBackgroundViewStyle::Blur) {
  // Only fields are set here. From 13 on color_ stays empty; earlier systems also get a
  // translucent grey.
  if (systemAtLeast13()) {
    blurEffectStyle_ = ui::BlurEffectStyle::SystemThickMaterial;
  } else {
    blurEffectStyle_ = ui::BlurEffectStyle::Light;
    color_ = Color::colorWithWhite(0.8, 0.6);
  }
  setClipsToBounds(true);
}

std::shared_ptr<TQBackgroundView> TQBackgroundView::create(cg::Rect frame) {
  auto view = ui::make<TQBackgroundView>(frame);
  // The constructor leaves both the blur and the background colour unapplied, so this first update
  // is needed for the defaults to show.
  view->updateForBackgroundStyle();
  return view;
}

void TQBackgroundView::setStyle(TQBackgroundViewStyle style) {
  if (style_ == style) return;
  style_ = style;
  updateForBackgroundStyle();
}

void TQBackgroundView::setBlurEffectStyle(ui::BlurEffectStyle style) {
  if (blurEffectStyle_ == style) return;
  blurEffectStyle_ = style;
  updateForBackgroundStyle();
}

// A colour change leaves the blur view in place, unlike a change of style or blur effect, which
// rebuilds it.
void TQBackgroundView::setColor(std::optional<ui::Color> color) {
  if (color_ == color) return;
  color_ = std::move(color);
  setBackgroundColor(color_);
}

std::shared_ptr<ui::VisualEffectView> TQBackgroundView::effectView() const {
  std::lock_guard lock(effectLock_);
  return effectView_;
}

void TQBackgroundView::updateForBackgroundStyle() {
  std::shared_ptr<ui::VisualEffectView> old;
  {
    // The old view is taken out under the lock but removed after it is released. The mutex is not
    // recursive, so a call to effectView() from within the removal would otherwise deadlock. Until
    // a new blur is stored, readers get null.
    std::lock_guard lock(effectLock_);
    old = std::move(effectView_);
    effectView_.reset();
  }
  if (old) old->removeFromSuperview();
  if (style_ == TQBackgroundViewStyle::Blur) {
    auto effect = hudcore::addBlurView(*this, blurEffectStyle_, false);
    std::lock_guard lock(effectLock_);
    effectView_ = effect;
  }
  // The colour is applied in both styles; an empty one clears whatever was set before.
  setBackgroundColor(color_);
}

// ---------------------------------------------------------------------------------------------
// TQRoundProgressView and TQBarProgressView

TQRoundProgressView::TQRoundProgressView() : TQRoundProgressView(cg::Rect{0, 0, 37, 37}) {}

TQRoundProgressView::TQRoundProgressView(cg::Rect frame)
    : ui::View(frame),
      progressTintColor_(Color::colorWithWhite(1, 1)),
      backgroundTintColor_(Color::colorWithWhite(1, 0.1)) {
  setBackgroundColor(Color::clearColor());
  setOpaque(false);
}

void TQRoundProgressView::setProgress(float progress) {
  // The comparison is exact and the value is stored as given, with no clamping to 0..1 here.
  if (progress_ == progress) return;
  progress_ = progress;
  setNeedsDisplay();
}

void TQRoundProgressView::setProgressTintColor(const ui::Color& c) {
  if (progressTintColor_ == c) return;
  progressTintColor_ = c;
  setNeedsDisplay();
}

void TQRoundProgressView::setBackgroundTintColor(const ui::Color& c) {
  if (backgroundTintColor_ == c) return;
  backgroundTintColor_ = c;
  setNeedsDisplay();
}

TQBarProgressView::TQBarProgressView() : TQBarProgressView(cg::Rect{0, 0, 120, 20}) {}

TQBarProgressView::TQBarProgressView(cg::Rect frame)
    : ui::View(frame),
      lineColor_(Color::whiteColor()),
      progressRemainingColor_(Color::clearColor()),
      progressColor_(Color::whiteColor()) {
  setBackgroundColor(Color::clearColor());
  setOpaque(false);
}

void TQBarProgressView::setProgress(float progress) {
  if (progress_ == progress) return;
  progress_ = progress;
  setNeedsDisplay();
}

void TQBarProgressView::setProgressRemainingColor(const ui::Color& c) {
  if (progressRemainingColor_ == c) return;
  progressRemainingColor_ = c;
  setNeedsDisplay();
}

void TQBarProgressView::setProgressColor(const ui::Color& c) {
  if (progressColor_ == c) return;
  progressColor_ = c;
  setNeedsDisplay();
}

void TQRoundProgressView::drawInContext(cg::BitmapContext& context) const {
  if (annular_) {
    hudcore::drawRing(context, bounds(), progress_, 2, backgroundTintColor_, progressTintColor_,
                      hudcore::kLineCapSquare);
  } else {
    hudcore::drawOutlineWithArc(context, bounds(), progress_, progressTintColor_);
  }
}

void TQBarProgressView::drawInContext(cg::BitmapContext& context) const {
  hudcore::drawBar(context, bounds().size, progress_, lineColor_, progressRemainingColor_,
                   progressColor_);
}

// ---------------------------------------------------------------------------------------------
// TQProgressHUDRoundedButton

TQProgressHUDRoundedButton::TQProgressHUDRoundedButton(cg::Rect frame)
    : ui::Button(frame, ui::ButtonType::Custom) {
  // Only the width is fixed here; the border colour follows the title colour in setTitleColor.
  layer()->borderWidth = 1.0;
}

void TQProgressHUDRoundedButton::layoutSubviews() {
  ui::Button::layoutSubviews();
  // Rounding comes after the base layout and is repeated on each pass, so the corners can follow a
  // changed button size.
  hudcore::roundButtonCorners(*this);
}

cg::Size TQProgressHUDRoundedButton::intrinsicContentSize() const {
  const auto title = titleForState(ui::ControlStateNormal);
  // A button with no registered action or no title reports zero size. Otherwise the base width
  // grows by 20: a 60 x 30 base becomes 80 x 30.
  if (allControlEvents() == 0 || !title || title->empty()) return {0, 0};
  cg::Size size = ui::Button::intrinsicContentSize();
  size.width += 20;
  return size;
}

void TQProgressHUDRoundedButton::setTitleColor(const std::optional<ui::Color>& color,
                                               unsigned state) {
  ui::Button::setTitleColor(color, state);
  hudcore::setButtonBorderColor(*this, color);
  // Setting the current highlight state again reruns the tinting, so it is brought up to date with
  // the new colour.
  setHighlighted(isHighlighted());
}

void TQProgressHUDRoundedButton::setHighlighted(bool highlighted) {
  ui::Button::setHighlighted(highlighted);
  hudcore::tintHighlightedButton(*this, highlighted);
}

// ---------------------------------------------------------------------------------------------
// TQProgressHUD: class methods and set-up

std::shared_ptr<TQProgressHUD> TQProgressHUD::showHUDAddedTo(const ui::ViewPtr& view,
                                                             bool animated) {
  return hudcore::showHUD<TQProgressHUD>(view, animated);
}

bool TQProgressHUD::hideHUDForView(const ui::ViewPtr& view, bool animated) {
  return hudcore::hideHUD<TQProgressHUD>(view, animated);
}

std::shared_ptr<TQProgressHUD> TQProgressHUD::HUDForView(const ui::ViewPtr& view) {
  return hudcore::lastHUD<TQProgressHUD>(view);
}

TQProgressHUD::TQProgressHUD(cg::Rect frame) : ui::View(frame) {}

std::shared_ptr<TQProgressHUD> TQProgressHUD::initWithView(const ui::ViewPtr& view) {
  // A null view gives a zero frame; the HUD takes its parent's bounds once it is added to one.
  return initWithFrame(view ? view->bounds() : cg::RectZero);
}

std::shared_ptr<TQProgressHUD> TQProgressHUD::initWithFrame(cg::Rect frame) {
  auto hud = std::make_shared<TQProgressHUD>(frame);
  // commonInit calls shared_from_this, which has no owner to return inside the constructor, so it
  // has to wait until make_shared has finished.
  hud->commonInit();
  return hud;
}

// Uses the same key, this, under which commonInit registered the orientation observer.
TQProgressHUD::~TQProgressHUD() { ns::NotificationCenter::defaultCenter()->removeObserver(this); }

void TQProgressHUD::commonInit() {
  animationType_ = TQProgressHUDAnimation::Fade;
  mode_ = TQProgressHUDMode::Indeterminate;
  margin_ = kDefaultMargin;
  defaultMotionEffectsEnabled_ = false;
  // The colour must be set before setupViews, which dereferences it without a check.
  contentColor_ = systemAtLeast13() ? Color::labelColor().colorWithAlphaComponent(0.7)
                                    : Color::colorWithWhite(0, 0.7);
  hudcore::prepareHUDView(*this);
  setupViews();
  // Called directly because setMode would return early for the mode already stored. It needs the
  // bezel, labels and button, so it must follow setupViews.
  updateIndicators();
  // The observer block holds the HUD weakly. A strong reference would let the notification centre
  // keep it alive, and the destructor that removes the observer would never run.
  std::weak_ptr<TQProgressHUD> weak = std::static_pointer_cast<TQProgressHUD>(shared_from_this());
  ns::NotificationCenter::defaultCenter()->addObserver(
      this, std::string(ui::ApplicationDidChangeStatusBarOrientationNotification), nullptr,
      [weak](const ns::Notification&) {
        if (auto self = weak.lock()) self->statusBarOrientationDidChange();
      });
}

void TQProgressHUD::setupViews() {
  const Color color = *contentColor_;

  backgroundView_ = TQBackgroundView::create(bounds());
  // create starts every background view as a blur, so this switch takes the blur out again. The
  // bezel below keeps its blur.
  backgroundView_->setStyle(TQBackgroundViewStyle::SolidColor);
  hudcore::addBackground(*this, backgroundView_);

  bezelView_ = TQBackgroundView::create();
  hudcore::prepareBezel(*bezelView_);
  addSubview(bezelView_);

  label_ = hudcore::makeLabel(color, 16);
  detailsLabel_ = hudcore::makeLabel(color, 12);
  // Zero lifts the line limit, as in UIKit, so long details can wrap.
  detailsLabel_->setNumberOfLines(0);

  button_ = hudcore::makeButton<TQProgressHUDRoundedButton>(color);
  hudcore::addStack(*bezelView_, {label_, detailsLabel_, button_}, topSpacer_, bottomSpacer_);
}

// ---------------------------------------------------------------------------------------------
// Properties

void TQProgressHUD::setMode(TQProgressHUDMode mode) {
  if (mode == mode_) return;
  mode_ = mode;
  updateIndicators();
}

void TQProgressHUD::setContentColor(std::optional<ui::Color> color) {
  if (color == contentColor_) return;
  contentColor_ = std::move(color);
  // An empty colour is stored, but updateViewsForColor then returns early and the views keep their
  // present colours.
  updateViewsForColor(contentColor_);
}

void TQProgressHUD::setMargin(double margin) {
  if (margin == margin_) return;
  margin_ = margin;
  markConstraints();
}

void TQProgressHUD::setOffset(cg::Point offset) {
  if (offset.x == offset_.x && offset.y == offset_.y) return;
  offset_ = offset;
  markConstraints();
}

void TQProgressHUD::setMinSize(cg::Size size) {
  if (size.width == minSize_.width && size.height == minSize_.height) return;
  minSize_ = size;
  markConstraints();
}

void TQProgressHUD::setSquare(bool square) {
  if (square == square_) return;
  square_ = square;
  markConstraints();
}

void TQProgressHUD::setDefaultMotionEffectsEnabled(bool enabled) {
  if (enabled == defaultMotionEffectsEnabled_) return;
  defaultMotionEffectsEnabled_ = enabled;
  updateBezelMotionEffects();
}

void TQProgressHUD::setProgress(float progress) {
  if (progress == progress_) return;
  progress_ = progress;
  // Indicators that take no progress, such as the spinner, fail the cast and are skipped. The
  // value stays in progress_, and updateIndicators passes it to the next indicator that accepts
  // one.
  if (auto* indicator = dynamic_cast<TQProgressIndicator*>(indicator_.get()))
    indicator->setProgress(progress);
}

void TQProgressHUD::setProgressObject(std::shared_ptr<ns::Progress> progress) {
  if (progress == progressObject_) return;
  progressObject_ = std::move(progress);
  // Passing true is right for a null object too: the callee combines the flag with
  // progressObject_, so clearing the object turns the link off.
  setNSProgressDisplayLinkEnabled(true);
}

void TQProgressHUD::setCustomView(ui::ViewPtr view) {
  if (view == customView_) return;
  customView_ = std::move(view);
  // In other modes the view is only stored, and is picked up when the mode changes to CustomView.
  if (mode_ == TQProgressHUDMode::CustomView) updateIndicators();
}

TQProgressHUD::CompletionBlock TQProgressHUD::completionBlock() const {
  // Returns a copy, so done runs the block with the lock released and the block may itself call
  // setCompletionBlock without deadlocking.
  std::lock_guard lock(completionLock_);
  return completionBlock_;
}

void TQProgressHUD::setCompletionBlock(CompletionBlock block) {
  std::lock_guard lock(completionLock_);
  completionBlock_ = std::move(block);
}

void TQProgressHUD::markConstraints() {
  // Both marks matter: layoutSubviews tests the first to choose a full constraint rebuild, and the
  // second requests the layout pass.
  setNeedsUpdateConstraints();
  setNeedsLayout();
}

// ---------------------------------------------------------------------------------------------
// Indicator and colours

void TQProgressHUD::updateIndicators() {
  // The current indicator is passed in and the result replaces it. Since that may be a different
  // view, the progress, colour and constraints are all applied again below.
  indicator_ = hudcore::indicatorForMode<TQRoundProgressView, TQBarProgressView>(
      mode_, indicator_, *bezelView_, customView_, [] {
        if (!systemAtLeast13())
          return ui::make<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::WhiteLarge);
        auto spinner = ui::make<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::Large);
        spinner->setColor(Color::whiteColor());
        return spinner;
      });
  if (auto* p = dynamic_cast<TQProgressIndicator*>(indicator_.get())) p->setProgress(progress_);
  updateViewsForColor(contentColor_);
  markConstraints();
}

void TQProgressHUD::updateViewsForColor(const std::optional<ui::Color>& color) {
  if (!color) return;
  hudcore::colorTexts<TQProgressHUDRoundedButton>(*label_, *detailsLabel_, *button_, *color);
  hudcore::tintIndicator<TQRoundProgressView, TQBarProgressView>(indicator_, *color,
                                                                 "TQProgressHUD");
}

// ---------------------------------------------------------------------------------------------
// Layout

hudcore::Layout TQProgressHUD::layoutParts() {
  // Built afresh for each use so the helpers see current values. Designated initialisers must
  // follow the order in which Layout declares its fields, and shared_from_this requires the HUD to
  // be owned already.
  return {.hud = *this,
          .self = std::static_pointer_cast<ui::View>(shared_from_this()),
          .bezel = bezelView_,
          .topSpacer = topSpacer_,
          .bottomSpacer = bottomSpacer_,
          .indicator = indicator_,
          .label = label_,
          .detailsLabel = detailsLabel_,
          .button = button_,
          .margin = margin_,
          .offset = offset_,
          .minSize = minSize_,
          .square = square_};
}

void TQProgressHUD::updateConstraints() {
  hudcore::updateConstraints(layoutParts(), bezelConstraints_, paddingConstraints_);
  // Runs after the call that is handed paddingConstraints_, so the padding values are set on the
  // current list.
  updatePaddingConstraints();
  ui::View::updateConstraints();
}

void TQProgressHUD::updatePaddingConstraints() {
  hudcore::updatePaddingConstraints(paddingConstraints_, kDefaultPadding);
}

void TQProgressHUD::layoutSubviews() {
  // Both branches refresh the padding before the base class lays out, since updateConstraints does
  // so itself. The bezel is handled last, after the base layout.
  if (needsUpdateConstraints()) {
    updateConstraints();
  } else {
    updatePaddingConstraints();
  }
  ui::View::layoutSubviews();
  layoutBezel();
}

void TQProgressHUD::layoutBezel() { hudcore::layoutBezel(layoutParts(), paddingConstraints_); }

// ---------------------------------------------------------------------------------------------
// Showing and hiding

void TQProgressHUD::showAnimated(bool animated) {
  // Cancels a hide still waiting for the minimum show time, which would otherwise take down the
  // HUD now being shown.
  if (auto t = minShowTimer()) t->invalidate();
  useAnimation_ = animated;
  finished_ = false;
  // With a grace time of 0.5 s, a hide at 0.3 s cancels the timer and sets finished_, so the HUD
  // never appears. The timer block holds the HUD strongly. A grace time of zero or less shows it
  // at once.
  if (graceTime_ > 0) {
    auto self = std::static_pointer_cast<TQProgressHUD>(shared_from_this());
    graceTimer_ = hudcore::startTimer(graceTime_, [self] {
      if (!self->finished_) self->showUsingAnimation(self->useAnimation_);
    });
    return;
  }
  showUsingAnimation(useAnimation_);
}

void TQProgressHUD::hideAnimated(bool animated) {
  if (auto t = graceTimer()) t->invalidate();
  useAnimation_ = animated;
  // Set straight away, even if the HUD stays visible for its minimum time, so HUDForView no longer
  // returns it.
  finished_ = true;
  if (minShowTime_ > 0 && showStarted_) {
    const double elapsed =
        std::chrono::duration<double>(ns::Clock::current()->now() - *showStarted_).count();
    // Only the remainder is waited for: with a minimum of 1.0 s and 0.4 s elapsed, the timer runs
    // for 0.6 s. A HUD that was never shown skips this, as showStarted_ is empty.
    if (elapsed < minShowTime_) {
      auto self = std::static_pointer_cast<TQProgressHUD>(shared_from_this());
      minShowTimer_ = hudcore::startTimer(
          minShowTime_ - elapsed, [self] { self->hideUsingAnimation(self->useAnimation_); });
      return;
    }
  }
  hideUsingAnimation(useAnimation_);
}

void TQProgressHUD::hideAnimated(bool animated, double delay) {
  // A newer delayed hide replaces the pending one. Even a zero delay goes through a timer, which
  // then calls the plain hide with its minimum-time check.
  if (auto t = hideDelayTimer()) t->invalidate();
  auto self = std::static_pointer_cast<TQProgressHUD>(shared_from_this());
  hideDelayTimer_ = hudcore::startTimer(delay, [self, animated] { self->hideAnimated(animated); });
}

void TQProgressHUD::showUsingAnimation(bool animated) {
  // Keeps the HUD alive through the whole call, even if something it triggers drops the last
  // outside reference.
  auto keep = shared_from_this();
  // Clears animations left from an earlier show or hide so they do not run on into this one.
  bezelView_->layer()->removeAllAnimations();
  backgroundView_->layer()->removeAllAnimations();
  if (auto t = hideDelayTimer()) t->invalidate();
  showStarted_ = ns::Clock::current()->now();
  // Texts may have changed since the last pass; labels do not tell the HUD.
  setNeedsLayout();
  // done sets the HUD's own alpha to 0 and stops the progress link, so a HUD shown again needs
  // both restored.
  setAlpha(1);
  setNSProgressDisplayLinkEnabled(true);
  updateBezelMotionEffects();
  if (animated) {
    animateIn(true, animationType_, nullptr);
  } else {
    bezelView_->setAlpha(1);
    backgroundView_->setAlpha(1);
  }
}

void TQProgressHUD::hideUsingAnimation(bool animated) {
  auto keep = shared_from_this();
  if (auto t = hideDelayTimer()) t->invalidate();
  // showStarted_ is cleared before the fade begins, so a second hide during the fade takes the
  // other branch and finishes at once. So does hiding a HUD still in its grace time. The
  // completion holds the HUD until the fade ends.
  if (animated && showStarted_) {
    showStarted_.reset();
    auto self = std::static_pointer_cast<TQProgressHUD>(shared_from_this());
    animateIn(false, animationType_, [self](bool) { self->done(); });
  } else {
    showStarted_.reset();
    bezelView_->setAlpha(0);
    done();
  }
}

void TQProgressHUD::animateIn(bool in, TQProgressHUDAnimation type,
                              std::function<void(bool)> completion) {
  // The animation type is cast by number, so the values of TQProgressHUDAnimation must stay in
  // step with hudcore::Animation.
  hudcore::animateBezel(bezelView_, backgroundView_, in, static_cast<hudcore::Animation>(type),
                        kAnimationDuration, 1, true, std::move(completion));
}

void TQProgressHUD::done() {
  // Removal from the superview can drop the last owner, yet the block and the delegate still have
  // to be called afterwards.
  auto keep = shared_from_this();
  if (auto t = hideDelayTimer()) t->invalidate();
  setNSProgressDisplayLinkEnabled(false);
  // A show that starts during the fade-out resets finished_, so the HUD then stays visible and
  // attached. The completion block and delegate are called in either case, in that order.
  if (finished_) {
    setAlpha(0);
    if (removeFromSuperViewOnHide_) removeFromSuperview();
  }
  if (auto block = completionBlock()) block();
  if (auto d = delegate()) d->hudWasHidden(*this);
}

// ---------------------------------------------------------------------------------------------
// Progress object, motion effects, orientation

void TQProgressHUD::setNSProgressDisplayLinkEnabled(bool enabled) {
  // Without a progress object the request always becomes a disable, and the tick passed on is
  // empty.
  enabled = enabled && progressObject_;
  std::function<bool()> tick;
  if (enabled) {
    // The tick holds the HUD weakly so the display link does not keep it alive, and returns false
    // once the HUD is gone.
    std::weak_ptr<TQProgressHUD> weak = std::static_pointer_cast<TQProgressHUD>(shared_from_this());
    tick = [weak] {
      auto self = weak.lock();
      if (self) self->updateProgressFromProgressObject();
      return self != nullptr;
    };
  }
  hudcore::setProgressLinkEnabled(displayLink_, enabled, std::move(tick));
}

void TQProgressHUD::updateProgressFromProgressObject() {
  // A fraction of 0.25 becomes a progress of 0.25. setProgress drops repeats, so ticks without a
  // change cause no redraw.
  if (progressObject_) setProgress(static_cast<float>(progressObject_->fractionCompleted()));
}

void TQProgressHUD::updateBezelMotionEffects() {
  // bezelMotionEffects_ doubles as the installed flag, so calling this on every show neither adds
  // the group twice nor removes it twice.
  if (defaultMotionEffectsEnabled_ && !bezelMotionEffects_) {
    auto group = hudcore::makeBezelMotionEffects();
    bezelMotionEffects_ = group;
    bezelView_->addMotionEffect(group);
  } else if (!defaultMotionEffectsEnabled_ && bezelMotionEffects_) {
    bezelView_->removeMotionEffect(bezelMotionEffects_);
    bezelMotionEffects_.reset();
  }
}

void TQProgressHUD::didMoveToSuperview() { statusBarOrientationDidChange(); }

void TQProgressHUD::statusBarOrientationDidChange() {
  // Keeps the HUD covering its parent, both when it is added and when the orientation changes.
  // Without a parent, as after removal, the frame is left alone.
  if (auto parent = superview()) setFrame(parent->bounds());
}
