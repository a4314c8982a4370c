/*
 * Shows a progress overlay on top of a view, and supplies its blurred or solid backing, its round
 * and bar indicators and its button. showAnimated() passes through an optional grace timer to
 * showUsingAnimation(); hideAnimated() passes through an optional minimum-show timer to
 * hideUsingAnimation(), which ends in done(), where the HUD is made invisible, perhaps removed,
 * and the completion block and delegate are told. These steps and their timers share finished_,
 * showStarted_ and useAnimation_. Layout setters only store a value and mark the constraints; the
 * next layout pass hands the values to the hudcore routines. A HUD must be owned by a shared
 * pointer before it is set up, so instances come from the factory functions.
 */
#include "platformsdk/uikit/sd_GXProgressHUD.h"

#include <chrono>
#include <string>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Device.h"
#include "platformsdk/uikit/ProgressHUDCore.h"

namespace {

using ui::Color;

bool atLeastIOS8Level() {
  return sd_GXCoreFoundationVersionNumber() >= sd_GXCoreFoundationVersionIOS8;
}

}  // namespace

// Maps the major system version to a number that can be compared with the two thresholds. "12.4"
// parses to 12 and gives 1140.1 + 100 * 4 = 1540.1; 7 gives exactly the iOS 7 threshold, which the
// strict comparison in sd_GXIsOldSystem() counts as not old.
double sd_GXCoreFoundationVersionNumber() {
  // This value stays when the version string does not start with a number: std::stoi throws, the
  // exception is swallowed, and the system is treated as a recent one.
  int major = 13;
  try {
    major = std::stoi(ui::Device::currentDevice()->systemVersion());
  } catch (...) {
  }
  // The first version number of each release from iOS 6 on; later releases only grow.
  if (major < 7) return 793.0;
  if (major == 7) return 847.2;
  if (major == 8) return 1140.1;
  return 1140.1 + 100.0 * (major - 8);
}

bool sd_GXIsOldSystem() {
  return sd_GXCoreFoundationVersionNumber() < sd_GXCoreFoundationVersionIOS7;
}

// ---------------------------------------------------------------------------------------------
// sd_GXBackgroundView

sd_GXBackgroundView::sd_GXBackgroundView(cg::Rect frame)
    : ui::View(frame), style_(sd_GXBackgroundViewStyle::Blur) {
  // The style is set directly, as no view can be added during construction; create() builds what
  // belongs to it afterwards.
  if (sd_GXIsOldSystem()) {
    style_ = sd_GXBackgroundViewStyle::SolidColor;
    color_ = Color::colorWithWhite(0, 0.8);
  } else {
    color_ = Color::colorWithWhite(atLeastIOS8Level() ? 0.8 : 0.95, 0.6);
  }
  // The toolbar used as a blur is 100 points larger than the view on each side, so without
  // clipping it would show outside the bounds.
  setClipsToBounds(true);
}

std::shared_ptr<sd_GXBackgroundView> sd_GXBackgroundView::create(cg::Rect frame) {
  auto view = ui::make<sd_GXBackgroundView>(frame);
  // This must be a direct call: the constructor has already stored the style, so setStyle() with
  // the same value would return early and neither blur nor colour would be applied.
  view->updateForBackgroundStyle();
  return view;
}

void sd_GXBackgroundView::setStyle(sd_GXBackgroundViewStyle style) {
  // The fallback to the solid style comes before the comparison below, so asking an old system for
  // a blur it has already replaced changes nothing.
  if (style == sd_GXBackgroundViewStyle::Blur && sd_GXIsOldSystem())
    style = sd_GXBackgroundViewStyle::SolidColor;
  if (style_ == style) return;
  style_ = style;
  updateForBackgroundStyle();
}

void sd_GXBackgroundView::setColor(std::optional<ui::Color> color) {
  if (color_ == color) return;
  color_ = std::move(color);
  auto bar = toolbar();
  // Only the toolbar blur takes the colour as its bar tint. A solid view, a system with effect
  // views, or a blur whose toolbar does not exist yet takes it as the plain background colour.
  if (style_ != sd_GXBackgroundViewStyle::Blur || atLeastIOS8Level() || !bar) {
    setBackgroundColor(color_);
  } else {
    bar->barTintColor = color_;
  }
}

std::shared_ptr<ui::Toolbar> sd_GXBackgroundView::toolbar() const {
  std::lock_guard lock(effectLock_);
  return toolbar_;
}

std::shared_ptr<ui::VisualEffectView> sd_GXBackgroundView::effectView() const {
  std::lock_guard lock(effectLock_);
  return effectView_;
}

// Brings the subviews in line with style_: solid drops the blur view and keeps the colour, blur
// adds an effect view from the iOS 8 level on and a toolbar below it.
void sd_GXBackgroundView::updateForBackgroundStyle() {
  if (style_ != sd_GXBackgroundViewStyle::Blur) {
    ui::ViewPtr old;
    {
      // The lock covers just the pointer exchange. The view is taken out of the hierarchy after it
      // is released, because effectView() and toolbar() take the same non-recursive mutex and
      // would deadlock if called from there.
      std::lock_guard lock(effectLock_);
      if (atLeastIOS8Level()) {
        old = std::move(effectView_);
        effectView_.reset();
      } else {
        old = std::move(toolbar_);
        toolbar_.reset();
      }
    }
    if (old) old->removeFromSuperview();
    setBackgroundColor(color_);
  } else if (atLeastIOS8Level()) {
    // The blur goes on top of earlier subviews, and an earlier blur view is not taken away first.
    auto effect = hudcore::addBlurView(*this, ui::BlurEffectStyle::Light, true);
    setBackgroundColor(color_);
    std::lock_guard lock(effectLock_);
    effectView_ = effect;
  } else {
    // The negative inset enlarges the toolbar: bounds of 50 x 50 at the origin give a frame of 250
    // x 250 at (-100, -100). The flexible width and height keep that overhang when the view is
    // resized.
    auto bar = ui::make<ui::Toolbar>(cg::RectInset(bounds(), -100, -100));
    bar->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth |
                             ui::ViewAutoresizingFlexibleHeight);
    bar->barTintColor = color_;
    bar->translucent = true;
    addSubview(bar);
    std::lock_guard lock(effectLock_);
    toolbar_ = bar;
  }
}

// ---------------------------------------------------------------------------------------------
// sd_GXRoundProgressView and sd_GXBarProgressView

sd_GXRoundProgressView::sd_GXRoundProgressView() : sd_GXRoundProgressView(cg::Rect{0, 0, 37, 37}) {}

sd_GXRoundProgressView::sd_GXRoundProgressView(cg::Rect frame)
    : ui::View(frame),
      progressTintColor_(Color::colorWithWhite(1, 1)),
      backgroundTintColor_(Color::colorWithWhite(1, 0.1)) {
  // A clear, non-opaque view lets the bezel show through wherever the drawing leaves pixels
  // untouched.
  setBackgroundColor(Color::clearColor());
  setOpaque(false);
}

double sd_GXRoundProgressView::annularLineWidth() const { return sd_GXIsOldSystem() ? 5 : 2; }

void sd_GXRoundProgressView::setProgress(float progress) {
  // An unchanged value costs no redraw, which matters because a progress object is polled on each
  // display link tick. The value is stored as given, without clamping.
  if (progress_ == progress) return;
  progress_ = progress;
  setNeedsDisplay();
}

void sd_GXRoundProgressView::setProgressTintColor(const ui::Color& c) {
  if (progressTintColor_ == c) return;
  progressTintColor_ = c;
  setNeedsDisplay();
}

void sd_GXRoundProgressView::setBackgroundTintColor(const ui::Color& c) {
  if (backgroundTintColor_ == c) return;
  backgroundTintColor_ = c;
  setNeedsDisplay();
}

sd_GXBarProgressView::sd_GXBarProgressView() : sd_GXBarProgressView(cg::Rect{0, 0, 120, 20}) {}

sd_GXBarProgressView::sd_GXBarProgressView(cg::Rect frame)
    : ui::View(frame),
      lineColor_(Color::whiteColor()),
      progressRemainingColor_(Color::clearColor()),
      progressColor_(Color::whiteColor()) {
  setBackgroundColor(Color::clearColor());
  setOpaque(false);
}

cg::Size sd_GXBarProgressView::intrinsicContentSize() const {
  return {120, sd_GXIsOldSystem() ? 20.0 : 10.0};
}

void sd_GXBarProgressView::setProgress(float progress) {
  if (progress_ == progress) return;
  progress_ = progress;
  setNeedsDisplay();
}

void sd_GXBarProgressView::setProgressRemainingColor(const ui::Color& c) {
  if (progressRemainingColor_ == c) return;
  progressRemainingColor_ = c;
  setNeedsDisplay();
}

void sd_GXBarProgressView::setProgressColor(const ui::Color& c) {
  if (progressColor_ == c) return;
  progressColor_ = c;
  setNeedsDisplay();
}

void sd_GXRoundProgressView::drawInContext(cg::BitmapContext& context) const {
  // The annular flag wins on each system. Otherwise an old system gets a filled pie and a newer
  // one an outline with an arc, and that last form does not use backgroundTintColor_.
  if (annular_) {
    hudcore::drawRing(context, bounds(), progress_, annularLineWidth(), backgroundTintColor_,
                      progressTintColor_,
                      sd_GXIsOldSystem() ? hudcore::kLineCapRound : hudcore::kLineCapSquare);
  } else if (sd_GXIsOldSystem()) {
    hudcore::drawPie(context, bounds(), progress_, backgroundTintColor_, progressTintColor_);
  } else {
    hudcore::drawOutlineWithArc(context, bounds(), progress_, progressTintColor_);
  }
}

void sd_GXBarProgressView::drawInContext(cg::BitmapContext& context) const {
  hudcore::drawBar(context, bounds().size, progress_, lineColor_, progressRemainingColor_,
                   progressColor_);
}

// ---------------------------------------------------------------------------------------------
// sd_GXProgressHUDRoundedButton

sd_GXProgressHUDRoundedButton::sd_GXProgressHUDRoundedButton(cg::Rect frame)
    : ui::Button(frame, ui::ButtonType::Custom) {
  // Only the width is fixed here; the border's colour follows the title colour in setTitleColor().
  layer()->borderWidth = 1.0;
}

void sd_GXProgressHUDRoundedButton::layoutSubviews() {
  ui::Button::layoutSubviews();
  // This comes after the base layout and is repeated on each pass, so the corners follow a button
  // whose size has changed.
  hudcore::roundButtonCorners(*this);
}

cg::Size sd_GXProgressHUDRoundedButton::intrinsicContentSize() const {
  // With no control event registered the button asks for no room, so a HUD without an action shows
  // no empty button.
  if (allControlEvents() == 0) return {0, 0};
  cg::Size size = ui::Button::intrinsicContentSize();
  // The extra 20 points leave room beside the title for the rounded ends: a base width of 60
  // becomes 80.
  size.width += 20;
  return size;
}

void sd_GXProgressHUDRoundedButton::setTitleColor(const std::optional<ui::Color>& color,
                                                  unsigned state) {
  ui::Button::setTitleColor(color, state);
  hudcore::setButtonBorderColor(*this, color);
  // The state itself does not change; setting it again reruns the highlight tint with the new
  // colour.
  setHighlighted(isHighlighted());
}

void sd_GXProgressHUDRoundedButton::setHighlighted(bool highlighted) {
  ui::Button::setHighlighted(highlighted);
  hudcore::tintHighlightedButton(*this, highlighted);
}

// ---------------------------------------------------------------------------------------------
// sd_GXProgressHUD: class methods and set-up

std::shared_ptr<sd_GXProgressHUD> sd_GXProgressHUD::showHUDAddedTo(const ui::ViewPtr& view,
                                                                   bool animated) {
  return hudcore::showHUD<sd_GXProgressHUD>(view, animated);
}

bool sd_GXProgressHUD::hideHUDForView(const ui::ViewPtr& view, bool animated) {
  return hudcore::hideHUD<sd_GXProgressHUD>(view, animated);
}

std::shared_ptr<sd_GXProgressHUD> sd_GXProgressHUD::HUDForView(const ui::ViewPtr& view) {
  return hudcore::lastHUD<sd_GXProgressHUD>(view);
}

std::vector<std::shared_ptr<sd_GXProgressHUD>> sd_GXProgressHUD::allHUDsForView(
    const ui::ViewPtr& view) {
  // A null view yields an empty list, so hideAllHUDsForView() then returns 0.
  std::vector<std::shared_ptr<sd_GXProgressHUD>> huds;
  if (!view) return huds;
  for (const auto& subview : view->subviews()) {
    if (auto hud = std::dynamic_pointer_cast<sd_GXProgressHUD>(subview)) huds.push_back(hud);
  }
  return huds;
}

std::size_t sd_GXProgressHUD::hideAllHUDsForView(const ui::ViewPtr& view, bool animated) {
  // The loop works on its own list of shared pointers, because hiding may remove a HUD from the
  // view's subviews at once and release the view's reference to it.
  const auto huds = allHUDsForView(view);
  for (const auto& hud : huds) {
    // The flag must be set before the hide: without animation or a minimum show time,
    // hideAnimated() reaches done() before it returns, and done() reads the flag.
    hud->setRemoveFromSuperViewOnHide(true);
    hud->hideAnimated(animated);
  }
  return huds.size();
}

sd_GXProgressHUD::sd_GXProgressHUD(cg::Rect frame) : ui::View(frame) {}

std::shared_ptr<sd_GXProgressHUD> sd_GXProgressHUD::initWithView(const ui::ViewPtr& view) {
  // Without a view the HUD starts with an empty frame; didMoveToSuperview() gives it the parent's
  // bounds once it is added.
  return initWithFrame(view ? view->bounds() : cg::RectZero);
}

std::shared_ptr<sd_GXProgressHUD> sd_GXProgressHUD::initWithFrame(cg::Rect frame) {
  auto hud = std::make_shared<sd_GXProgressHUD>(frame);
  // This cannot move into the constructor, since commonInit() calls shared_from_this(), which
  // needs an existing owner.
  hud->commonInit();
  return hud;
}

sd_GXProgressHUD::~sd_GXProgressHUD() {
  // The observer was registered under this raw address, so the registration must not outlive the
  // object.
  ns::NotificationCenter::defaultCenter()->removeObserver(this);
}

// The order matters: setupViews() dereferences contentColor_, and updateIndicators() needs the
// bezel, labels and button that setupViews() creates.
void sd_GXProgressHUD::commonInit() {
  animationType_ = sd_GXProgressHUDAnimation::Fade;
  mode_ = sd_GXProgressHUDMode::Indeterminate;
  margin_ = kDefaultMargin;
  defaultMotionEffectsEnabled_ = true;
  opacity_ = 1.0;
  contentColor_ = sd_GXIsOldSystem() ? Color::whiteColor() : Color::colorWithWhite(0, 0.7);
  hudcore::prepareHUDView(*this);
  setupViews();
  updateIndicators();
  // A weak pointer is captured so that the notification centre does not keep the HUD alive; with a
  // strong one the destructor, which removes the observer, would not run.
  std::weak_ptr<sd_GXProgressHUD> weak =
      std::static_pointer_cast<sd_GXProgressHUD>(shared_from_this());
  ns::NotificationCenter::defaultCenter()->addObserver(
      this, std::string(ui::ApplicationDidChangeStatusBarOrientationNotification), nullptr,
      [weak](const ns::Notification&) {
        if (auto self = weak.lock()) self->statusBarOrientationDidChange();
      });
}

void sd_GXProgressHUD::setupViews() {
  const Color color = *contentColor_;

  backgroundView_ = sd_GXBackgroundView::create(bounds());
  // From the iOS 8 level on, create() has just added a blur, and this call takes it out again; on
  // an old system the view is already solid and the call does nothing.
  backgroundView_->setStyle(sd_GXBackgroundViewStyle::SolidColor);
  hudcore::addBackground(*this, backgroundView_);

  bezelView_ = sd_GXBackgroundView::create();
  hudcore::prepareBezel(*bezelView_);
  addSubview(bezelView_);
  // The motion effects need an existing bezel, which is why they are applied here and not where
  // the flag is set in commonInit().
  updateBezelMotionEffects();

  label_ = hudcore::makeLabel(color, 16);
  detailsLabel_ = hudcore::makeLabel(color, 12);
  // Zero means no limit on the number of lines, so long details wrap instead of being cut.
  detailsLabel_->setNumberOfLines(0);

  button_ = hudcore::makeButton<sd_GXProgressHUDRoundedButton>(color);
  hudcore::addStack(*bezelView_, {label_, detailsLabel_, button_}, topSpacer_, bottomSpacer_);
}

// ---------------------------------------------------------------------------------------------
// Properties

void sd_GXProgressHUD::setMode(sd_GXProgressHUDMode mode) {
  if (mode == mode_) return;
  mode_ = mode;
  updateIndicators();
}

void sd_GXProgressHUD::setContentColor(std::optional<ui::Color> color) {
  if (color == contentColor_) return;
  contentColor_ = std::move(color);
  // Clearing the colour is stored, but updateViewsForColor() ignores an empty one, so the views
  // keep the colours they have.
  updateViewsForColor(contentColor_);
}

void sd_GXProgressHUD::setMargin(double margin) {
  if (margin == margin_) return;
  margin_ = margin;
  markConstraints();
}

void sd_GXProgressHUD::setOffset(cg::Point offset) {
  if (offset.x == offset_.x && offset.y == offset_.y) return;
  offset_ = offset;
  markConstraints();
}

void sd_GXProgressHUD::setMinSize(cg::Size size) {
  if (size.width == minSize_.width && size.height == minSize_.height) return;
  minSize_ = size;
  markConstraints();
}

void sd_GXProgressHUD::setSquare(bool square) {
  if (square == square_) return;
  square_ = square;
  markConstraints();
}

void sd_GXProgressHUD::setDefaultMotionEffectsEnabled(bool enabled) {
  if (enabled == defaultMotionEffectsEnabled_) return;
  defaultMotionEffectsEnabled_ = enabled;
  updateBezelMotionEffects();
}

void sd_GXProgressHUD::setProgress(float progress) {
  if (progress == progress_) return;
  progress_ = progress;
  // The cast gives null for a missing indicator or one that takes no progress, such as the
  // spinner. The value is still kept in progress_, and updateIndicators() passes it to the next
  // indicator.
  if (auto* indicator = dynamic_cast<sd_GXProgressIndicator*>(indicator_.get()))
    indicator->setProgress(progress);
}

void sd_GXProgressHUD::setProgressObject(std::shared_ptr<ns::Progress> progress) {
  if (progress == progressObject_) return;
  progressObject_ = std::move(progress);
  // Passing true is right for a null object too: setNSProgressDisplayLinkEnabled() combines the
  // flag with the presence of progressObject_, so clearing the object switches the link off.
  setNSProgressDisplayLinkEnabled(true);
}

void sd_GXProgressHUD::setCustomView(ui::ViewPtr view) {
  if (view == customView_) return;
  customView_ = std::move(view);
  // In other modes the view is only stored; setMode() brings it in when the mode changes to
  // CustomView.
  if (mode_ == sd_GXProgressHUDMode::CustomView) updateIndicators();
}

sd_GXProgressHUD::CompletionBlock sd_GXProgressHUD::completionBlock() const {
  std::lock_guard lock(completionLock_);
  // Returning a copy lets done() run the block without holding the lock, so the block may itself
  // call setCompletionBlock().
  return completionBlock_;
}

void sd_GXProgressHUD::setCompletionBlock(CompletionBlock block) {
  std::lock_guard lock(completionLock_);
  completionBlock_ = std::move(block);
}

// Both marks are needed: the first makes layoutSubviews() rebuild the constraints, the second
// makes sure that a layout pass comes at all.
void sd_GXProgressHUD::markConstraints() {
  setNeedsUpdateConstraints();
  setNeedsLayout();
}

// ---------------------------------------------------------------------------------------------
// Indicator and colours

void sd_GXProgressHUD::updateIndicators() {
  indicator_ = hudcore::indicatorForMode<sd_GXRoundProgressView, sd_GXBarProgressView>(
      mode_, indicator_, *bezelView_, customView_, [] {
        return ui::make<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::WhiteLarge);
      });
  // The indicator may be a new one that knows nothing of the current progress or colours, and the
  // constraints may still refer to the earlier one, so all three are brought up to date here.
  if (auto* p = dynamic_cast<sd_GXProgressIndicator*>(indicator_.get())) p->setProgress(progress_);
  updateViewsForColor(contentColor_);
  markConstraints();
}

void sd_GXProgressHUD::updateViewsForColor(const std::optional<ui::Color>& color) {
  if (!color) return;
  hudcore::colorTexts<sd_GXProgressHUDRoundedButton>(*label_, *detailsLabel_, *button_, *color);
  // The activity indicator colour, when set, replaces the content colour for the indicator alone;
  // the texts and button keep the content colour.
  hudcore::tintIndicator<sd_GXRoundProgressView, sd_GXBarProgressView>(
      indicator_, activityIndicatorColor_.value_or(*color));
}

void sd_GXProgressHUD::setActivityIndicatorColor(std::optional<ui::Color> color) {
  if (color == activityIndicatorColor_) return;
  activityIndicatorColor_ = std::move(color);
  auto spinner = std::dynamic_pointer_cast<ui::ActivityIndicatorView>(indicator_);
  // Only a spinner is recoloured at once. For other indicators, or when the colour is cleared, the
  // change is taken up the next time updateViewsForColor() runs.
  if (spinner && activityIndicatorColor_) spinner->setColor(activityIndicatorColor_);
}

// ---------------------------------------------------------------------------------------------
// Layout

hudcore::Layout sd_GXProgressHUD::layoutParts() {
  // Built anew for each use, so the shared routines work with the current margin, offset,
  // indicator and other values and the HUD need not keep a second copy in step.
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

void sd_GXProgressHUD::updateConstraints() {
  hudcore::updateConstraints(layoutParts(), bezelConstraints_, paddingConstraints_);
  // The padding constraints may just have been rebuilt, so their values are refreshed before the
  // pass goes on. The base call stays last, as UIKit asks of overrides of this method.
  updatePaddingConstraints();
  ui::View::updateConstraints();
}

void sd_GXProgressHUD::updatePaddingConstraints() {
  hudcore::updatePaddingConstraints(paddingConstraints_, kDefaultPadding);
}

void sd_GXProgressHUD::layoutSubviews() {
  // Both branches refresh the padding, because label texts can change without marking the
  // constraints; the costlier rebuild runs only when they are marked.
  if (needsUpdateConstraints()) {
    updateConstraints();
  } else {
    updatePaddingConstraints();
  }
  ui::View::layoutSubviews();
  // The bezel is laid out after the base pass, so it has the last word on the frames.
  layoutBezel();
}

void sd_GXProgressHUD::layoutBezel() { hudcore::layoutBezel(layoutParts(), paddingConstraints_); }

// ---------------------------------------------------------------------------------------------
// Showing and hiding

void sd_GXProgressHUD::showAnimated(bool animated) {
  // Showing again cancels a hide that was still waiting for the minimum show time.
  if (auto t = minShowTimer()) t->invalidate();
  useAnimation_ = animated;
  finished_ = false;
  // With a grace time of 0.5 s and work that ends after 0.2 s, hideAnimated() stops this timer and
  // the HUD never appears, though done() still runs the completion block and tells the delegate.
  if (graceTime_ > 0) {
    auto self = std::static_pointer_cast<sd_GXProgressHUD>(shared_from_this());
    // The timer's block holds the HUD strongly, so it lives at least until the timer lets go of
    // the block; the member is only a weak reference, which avoids a cycle. The animation flag is
    // read when the timer fires, not when it starts.
    graceTimer_ = hudcore::startTimer(graceTime_, [self] {
      if (!self->finished_) self->showUsingAnimation(self->useAnimation_);
    });
    return;
  }
  showUsingAnimation(useAnimation_);
}

void sd_GXProgressHUD::hideAnimated(bool animated) {
  if (auto t = graceTimer()) t->invalidate();
  useAnimation_ = animated;
  // Set at once, even if the HUD stays visible for its minimum time, so HUDForView() no longer
  // finds it during that wait.
  finished_ = true;
  // With a minimum of 1.0 s and a HUD shown 0.3 s ago, the hide is put off by the remaining 0.7 s.
  // A HUD still in its grace time has no start time and goes straight on.
  if (minShowTime_ > 0 && showStarted_) {
    const double elapsed =
        std::chrono::duration<double>(ns::Clock::current()->now() - *showStarted_).count();
    if (elapsed < minShowTime_) {
      auto self = std::static_pointer_cast<sd_GXProgressHUD>(shared_from_this());
      minShowTimer_ = hudcore::startTimer(
          minShowTime_ - elapsed, [self] { self->hideUsingAnimation(self->useAnimation_); });
      return;
    }
  }
  hideUsingAnimation(useAnimation_);
}

// An earlier delayed hide is not cancelled: every started one fires, only the last is remembered.
void sd_GXProgressHUD::hideAnimated(bool animated, double delay) {
  auto self = std::static_pointer_cast<sd_GXProgressHUD>(shared_from_this());
  // The timer calls the full hideAnimated(), so the minimum show time still applies when the delay
  // is over.
  hideDelayTimer_ = hudcore::startTimer(delay, [self, animated] { self->hideAnimated(animated); });
}

void sd_GXProgressHUD::showUsingAnimation(bool animated) {
  auto keep = shared_from_this();
  // Animations left over from an earlier hide are dropped, so they do not compete with the values
  // set below.
  bezelView_->layer()->removeAllAnimations();
  backgroundView_->layer()->removeAllAnimations();
  // Cancels a delayed hide still pending when the HUD appears, including one requested during the
  // grace time.
  if (auto t = hideDelayTimer()) t->invalidate();
  // Serves both as the start of the minimum show time and as the sign that the HUD is showing,
  // which isShowing() reports.
  showStarted_ = ns::Clock::current()->now();
  // Texts may have changed since the last pass; labels do not tell the HUD.
  setNeedsLayout();
  // done() leaves a finished HUD at alpha 0 and its display link off, so both are restored here
  // for a HUD that is shown again.
  setAlpha(1);
  setNSProgressDisplayLinkEnabled(true);
  if (animated) {
    animateIn(true, animationType_, nullptr);
  } else {
    bezelView_->setAlpha(opacity_);
    backgroundView_->setAlpha(1);
  }
}

void sd_GXProgressHUD::hideUsingAnimation(bool animated) {
  auto keep = shared_from_this();
  // A HUD that never appeared has nothing to animate and goes straight to done().
  if (animated && showStarted_) {
    // Reset before the animation starts, so a second hide during it skips the minimum-time check
    // and the animation. The completion holds the HUD until done() has run.
    showStarted_.reset();
    auto self = std::static_pointer_cast<sd_GXProgressHUD>(shared_from_this());
    animateIn(false, animationType_, [self](bool) { self->done(); });
  } else {
    showStarted_.reset();
    bezelView_->setAlpha(0);
    done();
  }
}

void sd_GXProgressHUD::animateIn(bool in, sd_GXProgressHUDAnimation type,
                                 std::function<void(bool)> completion) {
  // The cast relies on hudcore::Animation giving its values the same numbers as
  // sd_GXProgressHUDAnimation; change both together.
  hudcore::animateBezel(bezelView_, backgroundView_, in, static_cast<hudcore::Animation>(type),
                        kAnimationDuration, opacity_, !sd_GXIsOldSystem(), std::move(completion));
}

void sd_GXProgressHUD::done() {
  // Removal from the superview can drop the last other reference, and the completion block and
  // delegate are still read after it.
  auto keep = shared_from_this();
  if (auto t = hideDelayTimer()) t->invalidate();
  setNSProgressDisplayLinkEnabled(false);
  // A show during the hide animation sets finished_ back to false; the HUD is then neither made
  // invisible nor removed, but the block and delegate are still called, in that order.
  if (finished_) {
    setAlpha(0);
    if (removeFromSuperViewOnHide_) removeFromSuperview();
  }
  if (auto block = completionBlock()) block();
  if (auto d = delegate()) d->hudWasHidden(*this);
}

// ---------------------------------------------------------------------------------------------
// Progress object, motion effects, orientation

void sd_GXProgressHUD::setNSProgressDisplayLinkEnabled(bool enabled) {
  enabled = enabled && progressObject_;
  std::function<bool()> tick;
  if (enabled) {
    // The link's callback holds the HUD weakly, so polling does not prolong its life, and it
    // returns false once the HUD is gone.
    std::weak_ptr<sd_GXProgressHUD> weak =
        std::static_pointer_cast<sd_GXProgressHUD>(shared_from_this());
    tick = [weak] {
      auto self = weak.lock();
      if (self) self->updateProgressFromProgressObject();
      return self != nullptr;
    };
  }
  hudcore::setProgressLinkEnabled(displayLink_, enabled, std::move(tick));
}

void sd_GXProgressHUD::updateProgressFromProgressObject() {
  // The fraction is polled rather than observed; setProgress() ignores a value equal to the last
  // one.
  if (progressObject_) setProgress(static_cast<float>(progressObject_->fractionCompleted()));
}

// Runs when the bezel is built and when the flag changes. Each run with the flag on adds one more
// group; with it off every effect of the bezel goes, whoever added it.
void sd_GXProgressHUD::updateBezelMotionEffects() {
  if (defaultMotionEffectsEnabled_) {
    auto group = hudcore::makeBezelMotionEffects();
    bezelView_->addMotionEffect(group);
  } else {
    // Removal changes the bezel's list of effects, so the loop goes over a copy.
    const auto effects = bezelView_->motionEffects();
    for (const auto& effect : effects) bezelView_->removeMotionEffect(effect);
  }
}

void sd_GXProgressHUD::didMoveToSuperview() { statusBarOrientationDidChange(); }

void sd_GXProgressHUD::statusBarOrientationDidChange() {
  // On removal there is no superview and the frame stays as it is; otherwise the HUD again covers
  // the parent, whose bounds may have changed with the orientation.
  if (auto parent = superview()) setFrame(parent->bounds());
}

// ---------------------------------------------------------------------------------------------
// Older interface: tasks and the dimmed background

void sd_GXProgressHUD::showAnimated(bool animated, Task task) {
  showAnimated(animated, std::move(task), ns::DispatchQueue::global(), nullptr);
}

void sd_GXProgressHUD::showAnimated(bool animated, Task task, CompletionBlock completion) {
  showAnimated(animated, std::move(task), ns::DispatchQueue::global(), std::move(completion));
}

void sd_GXProgressHUD::showAnimated(bool animated, Task task,
                                    const std::shared_ptr<ns::DispatchQueue>& queue) {
  showAnimated(animated, std::move(task), queue, nullptr);
}

void sd_GXProgressHUD::showAnimated(bool animated, Task task,
                                    std::shared_ptr<ns::DispatchQueue> queue,
                                    CompletionBlock completion) {
  if (!queue) queue = ns::DispatchQueue::global();
  taskInProgress_ = true;
  // This replaces an earlier block even when the new one is null, so the overloads without a
  // completion clear it.
  setCompletionBlock(std::move(completion));
  auto self = std::static_pointer_cast<sd_GXProgressHUD>(shared_from_this());
  // The task touches no view; the HUD is hidden again from the main queue.
  queue->async([self, task = std::move(task)]() mutable {
    // A null task is skipped, but the HUD is still hidden afterwards.
    if (task) task();
    // The reference is moved along rather than copied, so the worker thread does not keep one that
    // could make it the thread that destroys the view.
    ns::dispatchMain([self = std::move(self)] { self->cleanUp(); });
  });
  // Called on the main thread, this runs before cleanUp() even if the task ends at once, because
  // cleanUp() has to wait its turn in the main queue.
  showAnimated(animated);
}

void sd_GXProgressHUD::cleanUp() {
  taskInProgress_ = false;
  // Uses the normal hide path, so a task that ends within the grace time cancels the showing, and
  // a short one still respects the minimum show time.
  hideAnimated(useAnimation_);
}

bool sd_GXProgressHUD::disd_GXackground() const {
  // True only for the exact colour the setter below uses, black at 0.2 alpha; another solid
  // colour, however dark, reads as not dimmed.
  return backgroundView_->style() == sd_GXBackgroundViewStyle::SolidColor &&
         backgroundView_->color() == Color::colorWithWhite(0, 0.2);
}

void sd_GXProgressHUD::setDisd_GXackground(bool dim) {
  // The style goes first so that the colour lands on the plain background and not on a blur.
  backgroundView_->setStyle(sd_GXBackgroundViewStyle::SolidColor);
  backgroundView_->setColor(dim ? Color::colorWithWhite(0, 0.2) : Color::clearColor());
}
