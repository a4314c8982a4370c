#include "platformsdk/uikit/sd_GXProgressHUD.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Font.h"

namespace {

using ui::Color;

bool atLeastIOS8Level() {
  return sd_GXCoreFoundationVersionNumber() >= sd_GXCoreFoundationVersionIOS8;
}

ns::Duration seconds(double s) {
  return std::chrono::duration_cast<ns::Duration>(std::chrono::duration<double>(std::max(0.0, s)));
}

bool isZero(cg::Size s) { return s.width == 0 && s.height == 0; }

// Visible for the padding rule: shown and with some intrinsic size.
bool takesSpace(const ui::View& v) { return !v.isHidden() && !isZero(v.intrinsicContentSize()); }

ui::LayoutConstraintPtr make(const ui::ViewPtr& a, ui::LayoutAttribute aa, ui::LayoutRelation r,
                             const ui::ViewPtr& b, ui::LayoutAttribute ba, double constant,
                             float priority = ui::LayoutPriorityRequired) {
  auto c = ui::LayoutConstraint::constraintWithItem(a, aa, r, b, ba, 1, constant);
  c->priority = priority;
  return c;
}

void append(std::vector<ui::LayoutConstraintPtr>& to,
            const std::vector<ui::LayoutConstraintPtr>& from, float priority) {
  for (const auto& c : from) {
    c->priority = priority;
    to.push_back(c);
  }
}

}  // namespace

double sd_GXCoreFoundationVersionNumber() {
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
  if (sd_GXIsOldSystem()) {
    style_ = sd_GXBackgroundViewStyle::SolidColor;
    color_ = Color::colorWithWhite(0, 0.8);
  } else {
    color_ = Color::colorWithWhite(atLeastIOS8Level() ? 0.8 : 0.95, 0.6);
  }
  setClipsToBounds(true);
}

std::shared_ptr<sd_GXBackgroundView> sd_GXBackgroundView::create(cg::Rect frame) {
  auto view = ui::make<sd_GXBackgroundView>(frame);
  view->updateForBackgroundStyle();
  return view;
}

void sd_GXBackgroundView::setStyle(sd_GXBackgroundViewStyle style) {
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

void sd_GXBackgroundView::updateForBackgroundStyle() {
  const unsigned flexible = ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight;
  if (style_ != sd_GXBackgroundViewStyle::Blur) {
    ui::ViewPtr old;
    {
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
    auto effect =
        ui::make<ui::VisualEffectView>(ui::BlurEffect::effectWithStyle(ui::BlurEffectStyle::Light));
    addSubview(effect);
    effect->setFrame(bounds());
    effect->setAutoresizingMask(flexible);
    setBackgroundColor(color_);
    layer()->allowsGroupOpacity = false;
    std::lock_guard lock(effectLock_);
    effectView_ = effect;
  } else {
    auto bar = ui::make<ui::Toolbar>(cg::RectInset(bounds(), -100, -100));
    bar->setAutoresizingMask(flexible);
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
  setBackgroundColor(Color::clearColor());
  setOpaque(false);
}

double sd_GXRoundProgressView::annularLineWidth() const { return sd_GXIsOldSystem() ? 5 : 2; }

void sd_GXRoundProgressView::setProgress(float progress) {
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

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr int kBlendModeCopy = 17;
}  // namespace

// Angles start at the top and run clockwise on screen.
void sd_GXRoundProgressView::drawInContext(cg::BitmapContext& context) const {
  const cg::Rect b = bounds();
  const cg::Point c{b.size.width / 2, b.size.height / 2};
  const double start = -kPi / 2;
  const double end = start + 2 * kPi * static_cast<double>(progress_);
  const bool old = sd_GXIsOldSystem();
  if (annular_) {
    const double lineWidth = annularLineWidth();
    const double radius = (b.size.width - lineWidth) / 2;
    context.beginPath();
    context.addArc(c.x, c.y, radius, start, start + 2 * kPi, false);
    context.strokePath(backgroundTintColor_, lineWidth);
    if (progress_ > 0) {
      context.beginPath();
      context.addArc(c.x, c.y, radius, start, end, false);
      context.strokePath(progressTintColor_, lineWidth);
    }
    return;
  }
  const cg::Rect circle = cg::RectInset(b, 1, 1);
  if (old) {
    // A filled disc with a pie of the progress.
    context.beginPath();
    context.addArc(c.x, c.y, circle.size.width / 2, 0, 2 * kPi, false);
    context.fillPath(backgroundTintColor_);
    context.beginPath();
    context.addArc(c.x, c.y, circle.size.width / 2, 0, 2 * kPi, false);
    context.strokePath(progressTintColor_, 2);
    if (progress_ > 0) {
      context.beginPath();
      context.moveToPoint(c.x, c.y);
      context.addArc(c.x, c.y, b.size.width / 2 - 2, start, end, false);
      context.closePath();
      context.fillPath(progressTintColor_);
    }
    return;
  }
  context.beginPath();
  context.addArc(c.x, c.y, circle.size.width / 2, 0, 2 * kPi, false);
  context.strokePath(progressTintColor_, 2);
  if (progress_ > 0) {
    // Copy, so a translucent tint does not build up where the arc crosses the outline.
    context.saveGState();
    context.setBlendMode(kBlendModeCopy);
    context.beginPath();
    context.addArc(c.x, c.y, b.size.width / 2 - 2, start, end, false);
    context.strokePath(progressTintColor_, 4);
    context.restoreGState();
  }
}

void sd_GXBarProgressView::drawInContext(cg::BitmapContext& context) const {
  const double w = bounds().size.width, h = bounds().size.height;
  const double mid = h / 2;
  // Outline: a pill from (2, 2) to (w - 2, h - 2).
  const double R = h / 2 - 2;
  context.beginPath();
  context.moveToPoint(2, mid);
  context.addArc(2 + R, mid, R, kPi, 1.5 * kPi, false);
  context.addLineToPoint(w - 2 - R, 2);
  context.addArc(w - 2 - R, mid, R, 1.5 * kPi, 2.5 * kPi, false);
  context.addLineToPoint(2 + R, h - 2);
  context.addArc(2 + R, mid, R, 0.5 * kPi, kPi, false);
  context.closePath();
  context.fillPath(progressRemainingColor_);
  context.beginPath();
  context.moveToPoint(2, mid);
  context.addArc(2 + R, mid, R, kPi, 1.5 * kPi, false);
  context.addLineToPoint(w - 2 - R, 2);
  context.addArc(w - 2 - R, mid, R, 1.5 * kPi, 2.5 * kPi, false);
  context.addLineToPoint(2 + R, h - 2);
  context.addArc(2 + R, mid, R, 0.5 * kPi, kPi, false);
  context.closePath();
  context.strokePath(lineColor_, 2);

  // Fill: the inner pill from x = 4, cut off at x = A.
  const double r = R - 2;
  const double a = w * static_cast<double>(progress_);
  if (!(a > 0) || r <= 0) return;
  const double leftCentre = 4 + r, rightCentre = w - r - 4;
  context.beginPath();
  context.moveToPoint(leftCentre, h - 4);
  context.addArc(leftCentre, mid, r, 0.5 * kPi, 1.5 * kPi, false);  // the rounded left end
  if (a < leftCentre) {
    context.closePath();
  } else if (a <= rightCentre) {
    context.addLineToPoint(a, 4);
    context.addLineToPoint(a, h - 4);
    context.closePath();
  } else {
    const double ratio = (a - rightCentre) / r;
    double angle = std::acos(std::min(1.0, ratio));
    if (std::isnan(angle)) angle = 0;
    context.addLineToPoint(rightCentre, 4);
    context.addArc(rightCentre, mid, r, 1.5 * kPi, 2 * kPi - angle, false);
    context.addLineToPoint(std::min(a, rightCentre + r), mid);
    context.addArc(rightCentre, mid, r, angle, 0.5 * kPi, false);
    context.closePath();
  }
  context.fillPath(progressColor_);
}

// ---------------------------------------------------------------------------------------------
// sd_GXProgressHUDRoundedButton

sd_GXProgressHUDRoundedButton::sd_GXProgressHUDRoundedButton(cg::Rect frame)
    : ui::Button(frame, ui::ButtonType::Custom) {
  layer()->borderWidth = 1.0;
}

void sd_GXProgressHUDRoundedButton::layoutSubviews() {
  ui::Button::layoutSubviews();
  layer()->cornerRadius = std::ceil(bounds().size.height / 2);
}

cg::Size sd_GXProgressHUDRoundedButton::intrinsicContentSize() const {
  if (allControlEvents() == 0) return {0, 0};
  cg::Size size = ui::Button::intrinsicContentSize();
  size.width += 20;
  return size;
}

void sd_GXProgressHUDRoundedButton::setTitleColor(const std::optional<ui::Color>& color,
                                                  unsigned state) {
  ui::Button::setTitleColor(color, state);
  layer()->borderColor = color ? std::optional<cg::Color>(*color) : std::nullopt;
  setHighlighted(isHighlighted());
}

void sd_GXProgressHUDRoundedButton::setHighlighted(bool highlighted) {
  ui::Button::setHighlighted(highlighted);
  const auto base = titleColorForState(ui::ControlStateSelected);
  if (highlighted && base) {
    setBackgroundColor(base->colorWithAlphaComponent(0.1));
  } else {
    setBackgroundColor(Color::clearColor());
  }
}

// ---------------------------------------------------------------------------------------------
// sd_GXProgressHUD: class methods and set-up

std::shared_ptr<sd_GXProgressHUD> sd_GXProgressHUD::showHUDAddedTo(const ui::ViewPtr& view,
                                                                   bool animated) {
  if (!view) return nullptr;
  auto hud = initWithView(view);
  hud->setRemoveFromSuperViewOnHide(true);
  view->addSubview(hud);
  hud->showAnimated(animated);
  return hud;
}

bool sd_GXProgressHUD::hideHUDForView(const ui::ViewPtr& view, bool animated) {
  auto hud = HUDForView(view);
  if (!hud) return false;
  hud->setRemoveFromSuperViewOnHide(true);
  hud->hideAnimated(animated);
  return true;
}

std::shared_ptr<sd_GXProgressHUD> sd_GXProgressHUD::HUDForView(const ui::ViewPtr& view) {
  if (!view) return nullptr;
  const auto& subviews = view->subviews();
  for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
    auto hud = std::dynamic_pointer_cast<sd_GXProgressHUD>(*it);
    if (hud && !hud->hasFinished()) return hud;
  }
  return nullptr;
}

std::vector<std::shared_ptr<sd_GXProgressHUD>> sd_GXProgressHUD::allHUDsForView(
    const ui::ViewPtr& view) {
  std::vector<std::shared_ptr<sd_GXProgressHUD>> huds;
  if (!view) return huds;
  for (const auto& subview : view->subviews()) {
    if (auto hud = std::dynamic_pointer_cast<sd_GXProgressHUD>(subview)) huds.push_back(hud);
  }
  return huds;
}

std::size_t sd_GXProgressHUD::hideAllHUDsForView(const ui::ViewPtr& view, bool animated) {
  const auto huds = allHUDsForView(view);
  for (const auto& hud : huds) {
    hud->setRemoveFromSuperViewOnHide(true);
    hud->hideAnimated(animated);
  }
  return huds.size();
}

sd_GXProgressHUD::sd_GXProgressHUD(cg::Rect frame) : ui::View(frame) {}

std::shared_ptr<sd_GXProgressHUD> sd_GXProgressHUD::initWithView(const ui::ViewPtr& view) {
  return initWithFrame(view ? view->bounds() : cg::RectZero);
}

std::shared_ptr<sd_GXProgressHUD> sd_GXProgressHUD::initWithFrame(cg::Rect frame) {
  auto hud = std::make_shared<sd_GXProgressHUD>(frame);
  hud->commonInit();
  return hud;
}

sd_GXProgressHUD::~sd_GXProgressHUD() {
  ns::NotificationCenter::defaultCenter()->removeObserver(this);
}

void sd_GXProgressHUD::commonInit() {
  animationType_ = sd_GXProgressHUDAnimation::Fade;
  mode_ = sd_GXProgressHUDMode::Indeterminate;
  margin_ = kDefaultMargin;
  defaultMotionEffectsEnabled_ = true;
  opacity_ = 1.0;
  contentColor_ = sd_GXIsOldSystem() ? Color::whiteColor() : Color::colorWithWhite(0, 0.7);
  setOpaque(false);
  setBackgroundColor(Color::clearColor());
  setAlpha(0);
  setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
  layer()->allowsGroupOpacity = false;
  setupViews();
  updateIndicators();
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
  backgroundView_->setStyle(sd_GXBackgroundViewStyle::SolidColor);
  backgroundView_->setBackgroundColor(Color::clearColor());
  backgroundView_->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth |
                                       ui::ViewAutoresizingFlexibleHeight);
  backgroundView_->setAlpha(0);
  addSubview(backgroundView_);

  bezelView_ = sd_GXBackgroundView::create();
  bezelView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  bezelView_->layer()->cornerRadius = 5.0;
  bezelView_->setAlpha(0);
  addSubview(bezelView_);
  updateBezelMotionEffects();

  auto makeLabel = [&](double size) {
    auto l = ui::make<ui::Label>();
    l->setAdjustsFontSizeToFitWidth(false);
    l->setTextAlignment(ui::TextAlignment::Center);
    l->setTextColor(color);
    l->setFont(ui::Font::boldSystemFontOfSize(size));
    l->setOpaque(false);
    l->setBackgroundColor(Color::clearColor());
    return l;
  };
  label_ = makeLabel(16);
  detailsLabel_ = makeLabel(12);
  detailsLabel_->setNumberOfLines(0);

  auto button = ui::make<sd_GXProgressHUDRoundedButton>();
  button->titleLabel()->setTextAlignment(ui::TextAlignment::Center);
  button->titleLabel()->setFont(ui::Font::boldSystemFontOfSize(12));
  button->setTitleColor(color, ui::ControlStateNormal);
  button_ = button;

  for (const ui::ViewPtr& v :
       {ui::ViewPtr(label_), ui::ViewPtr(detailsLabel_), ui::ViewPtr(button_)}) {
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    bezelView_->addSubview(v);
  }
  topSpacer_ = ui::make<ui::View>();
  bottomSpacer_ = ui::make<ui::View>();
  for (const auto& spacer : {topSpacer_, bottomSpacer_}) {
    spacer->setTranslatesAutoresizingMaskIntoConstraints(false);
    spacer->setHidden(true);
    bezelView_->addSubview(spacer);
  }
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
  if (auto* indicator = dynamic_cast<sd_GXProgressIndicator*>(indicator_.get()))
    indicator->setProgress(progress);
}

void sd_GXProgressHUD::setProgressObject(std::shared_ptr<ns::Progress> progress) {
  if (progress == progressObject_) return;
  progressObject_ = std::move(progress);
  setNSProgressDisplayLinkEnabled(true);
}

void sd_GXProgressHUD::setCustomView(ui::ViewPtr view) {
  if (view == customView_) return;
  customView_ = std::move(view);
  if (mode_ == sd_GXProgressHUDMode::CustomView) updateIndicators();
}

sd_GXProgressHUD::CompletionBlock sd_GXProgressHUD::completionBlock() const {
  std::lock_guard lock(completionLock_);
  return completionBlock_;
}

void sd_GXProgressHUD::setCompletionBlock(CompletionBlock block) {
  std::lock_guard lock(completionLock_);
  completionBlock_ = std::move(block);
}

void sd_GXProgressHUD::markConstraints() {
  setNeedsUpdateConstraints();
  setNeedsLayout();
}

// ---------------------------------------------------------------------------------------------
// Indicator and colours

void sd_GXProgressHUD::updateIndicators() {
  ui::ViewPtr indicator = indicator_;
  auto drop = [&] {
    if (indicator) indicator->removeFromSuperview();
    indicator.reset();
  };
  switch (mode_) {
    case sd_GXProgressHUDMode::Indeterminate:
      if (!std::dynamic_pointer_cast<ui::ActivityIndicatorView>(indicator)) {
        drop();
        auto spinner =
            ui::make<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::WhiteLarge);
        spinner->startAnimating();
        bezelView_->addSubview(spinner);
        indicator = spinner;
      }
      break;
    case sd_GXProgressHUDMode::DeterminateHorizontalBar:
      drop();
      indicator = ui::make<sd_GXBarProgressView>();
      bezelView_->addSubview(indicator);
      break;
    case sd_GXProgressHUDMode::Determinate:
    case sd_GXProgressHUDMode::AnnularDeterminate:
      if (!std::dynamic_pointer_cast<sd_GXRoundProgressView>(indicator)) {
        drop();
        indicator = ui::make<sd_GXRoundProgressView>();
        bezelView_->addSubview(indicator);
      }
      if (mode_ == sd_GXProgressHUDMode::AnnularDeterminate)
        std::static_pointer_cast<sd_GXRoundProgressView>(indicator)->setAnnular(true);
      break;
    case sd_GXProgressHUDMode::CustomView:
      if (customView_ != indicator) {
        drop();
        indicator = customView_;
        if (indicator) bezelView_->addSubview(indicator);
      }
      break;
    case sd_GXProgressHUDMode::Text:
      drop();
      break;
  }
  if (indicator) indicator->setTranslatesAutoresizingMaskIntoConstraints(false);
  indicator_ = indicator;
  if (auto* p = dynamic_cast<sd_GXProgressIndicator*>(indicator_.get())) p->setProgress(progress_);
  updateViewsForColor(contentColor_);
  markConstraints();
}

void sd_GXProgressHUD::updateViewsForColor(const std::optional<ui::Color>& color) {
  if (!color) return;
  label_->setTextColor(*color);
  detailsLabel_->setTextColor(*color);
  if (auto rounded = std::dynamic_pointer_cast<sd_GXProgressHUDRoundedButton>(button_)) {
    rounded->setTitleColor(*color, ui::ControlStateNormal);
  } else {
    button_->setTitleColor(*color, ui::ControlStateNormal);
  }
  const Color tint = activityIndicatorColor_.value_or(*color);
  if (auto spinner = std::dynamic_pointer_cast<ui::ActivityIndicatorView>(indicator_)) {
    spinner->setColor(tint);
  } else if (auto round = std::dynamic_pointer_cast<sd_GXRoundProgressView>(indicator_)) {
    round->setProgressTintColor(tint);
    round->setBackgroundTintColor(tint.colorWithAlphaComponent(0.1));
  } else if (auto bar = std::dynamic_pointer_cast<sd_GXBarProgressView>(indicator_)) {
    bar->setProgressColor(tint);
    bar->setLineColor(tint);
  } else if (indicator_) {
    indicator_->setTintColor(tint);
  }
}

void sd_GXProgressHUD::setActivityIndicatorColor(std::optional<ui::Color> color) {
  if (color == activityIndicatorColor_) return;
  activityIndicatorColor_ = std::move(color);
  auto spinner = std::dynamic_pointer_cast<ui::ActivityIndicatorView>(indicator_);
  if (spinner && activityIndicatorColor_) spinner->setColor(activityIndicatorColor_);
}

// ---------------------------------------------------------------------------------------------
// Layout

void sd_GXProgressHUD::updateConstraints() {
  std::vector<ui::ViewPtr> stack{topSpacer_, label_, detailsLabel_, button_, bottomSpacer_};
  if (indicator_) stack.insert(stack.begin() + 1, indicator_);
  const std::map<std::string, double> metrics{{"margin", margin_}};
  const auto bezel = ui::ViewPtr(bezelView_);
  using A = ui::LayoutAttribute;
  using R = ui::LayoutRelation;

  removeConstraints(std::vector<ui::LayoutConstraintPtr>(constraints()));
  topSpacer_->removeConstraints(std::vector<ui::LayoutConstraintPtr>(topSpacer_->constraints()));
  bottomSpacer_->removeConstraints(
      std::vector<ui::LayoutConstraintPtr>(bottomSpacer_->constraints()));
  if (!bezelConstraints_.empty()) {
    bezelView_->removeConstraints(bezelConstraints_);
    bezelConstraints_.clear();
  }

  const auto self = std::static_pointer_cast<View>(shared_from_this());
  addConstraints({make(bezel, A::CenterX, R::Equal, self, A::CenterX, offset_.x, 998),
                  make(bezel, A::CenterY, R::Equal, self, A::CenterY, offset_.y, 998)});
  std::vector<ui::LayoutConstraintPtr> sides;
  append(sides,
         ui::LayoutConstraint::constraintsWithVisualFormat("|-(>=margin)-[bezel]-(>=margin)-|", 0,
                                                           metrics, {{"bezel", bezel}}),
         999);
  append(sides,
         ui::LayoutConstraint::constraintsWithVisualFormat("V:|-(>=margin)-[bezel]-(>=margin)-|", 0,
                                                           metrics, {{"bezel", bezel}}),
         999);
  addConstraints(sides);

  std::vector<ui::LayoutConstraintPtr> bezelConstraints;
  if (!isZero(minSize_)) {
    bezelConstraints.push_back(make(bezel, A::Width, R::GreaterThanOrEqual, nullptr,
                                    A::NotAnAttribute, minSize_.width, 997));
    bezelConstraints.push_back(make(bezel, A::Height, R::GreaterThanOrEqual, nullptr,
                                    A::NotAnAttribute, minSize_.height, 997));
  }
  if (square_)
    bezelConstraints.push_back(make(bezel, A::Height, R::Equal, bezel, A::Width, 0, 997));

  topSpacer_->addConstraint(
      make(topSpacer_, A::Height, R::GreaterThanOrEqual, nullptr, A::NotAnAttribute, margin_));
  bottomSpacer_->addConstraint(
      make(bottomSpacer_, A::Height, R::GreaterThanOrEqual, nullptr, A::NotAnAttribute, margin_));
  bezelConstraints.push_back(make(topSpacer_, A::Height, R::Equal, bottomSpacer_, A::Height, 0));

  std::vector<ui::LayoutConstraintPtr> padding;
  for (std::size_t i = 0; i < stack.size(); ++i) {
    const auto& view = stack[i];
    bezelConstraints.push_back(make(view, A::CenterX, R::Equal, bezel, A::CenterX, 0));
    append(bezelConstraints,
           ui::LayoutConstraint::constraintsWithVisualFormat("|-(>=margin)-[view]-(>=margin)-|", 0,
                                                             metrics, {{"view", view}}),
           ui::LayoutPriorityRequired);
    if (i == 0) bezelConstraints.push_back(make(view, A::Top, R::Equal, bezel, A::Top, 0));
    if (i == stack.size() - 1)
      bezelConstraints.push_back(make(view, A::Bottom, R::Equal, bezel, A::Bottom, 0));
    if (i > 0) {
      auto pad = make(view, A::Top, R::Equal, stack[i - 1], A::Bottom, 0);
      bezelConstraints.push_back(pad);
      padding.push_back(pad);
    }
  }
  bezelView_->addConstraints(bezelConstraints);
  bezelConstraints_ = std::move(bezelConstraints);
  paddingConstraints_ = std::move(padding);
  updatePaddingConstraints();
  ui::View::updateConstraints();
}

void sd_GXProgressHUD::updatePaddingConstraints() {
  bool hasVisibleAncestors = false;
  for (const auto& pad : paddingConstraints_) {
    auto lower = pad->firstItem.lock();
    auto upper = pad->secondItem.lock();
    if (!lower || !upper) continue;
    const bool lowerVisible = takesSpace(*lower);
    const bool upperVisible = takesSpace(*upper);
    pad->constant = lowerVisible && (upperVisible || hasVisibleAncestors) ? kDefaultPadding : 0;
    hasVisibleAncestors |= upperVisible;
  }
}

void sd_GXProgressHUD::layoutSubviews() {
  if (needsUpdateConstraints()) {
    updateConstraints();
  } else {
    updatePaddingConstraints();
  }
  ui::View::layoutSubviews();
  layoutBezel();
}

// The constraints above have one solution shape: the items stacked in the middle of the bezel,
// the bezel as small as they allow (but at least minSize, square when asked), kept `margin` inside
// the HUD, centred on the HUD's centre plus the offset as far as the margins let it.
void sd_GXProgressHUD::layoutBezel() {
  const double m = margin_;
  const cg::Size hud = bounds().size;
  const double maxItemWidth = std::max(0.0, hud.width - 4 * m);

  std::vector<ui::ViewPtr> items;
  if (indicator_) items.push_back(indicator_);
  items.insert(items.end(), {label_, detailsLabel_, button_});
  std::vector<cg::Size> sizes;
  double widest = 0, content = 0;
  for (const auto& item : items) {
    cg::Size s;
    if (auto l = std::dynamic_pointer_cast<ui::Label>(item)) {
      s = l->sizeThatFits({l->numberOfLines() == 1 ? 0 : maxItemWidth, 0});
    } else {
      s = item->intrinsicContentSize();
      if (s.width < 0) s.width = item->bounds().size.width;
      if (s.height < 0) s.height = item->bounds().size.height;
    }
    s.width = std::min(s.width, maxItemWidth);
    sizes.push_back(s);
    widest = std::max(widest, s.width);
    content += s.height;
  }
  for (const auto& pad : paddingConstraints_) content += pad->constant;

  double width = std::max(widest + 2 * m, minSize_.width);
  double height = std::max(content + 2 * m, minSize_.height);
  if (square_) width = height = std::max(width, height);
  width = std::max(0.0, std::min(width, hud.width - 2 * m));
  height = std::max(0.0, std::min(height, hud.height - 2 * m));
  auto clampCentre = [](double want, double size, double extent, double margin) {
    const double lo = margin + size / 2, hi = extent - margin - size / 2;
    return lo > hi ? extent / 2 : std::clamp(want, lo, hi);
  };
  bezelView_->setBounds({0, 0, width, height});
  bezelView_->setCenter({clampCentre(hud.width / 2 + offset_.x, width, hud.width, m),
                         clampCentre(hud.height / 2 + offset_.y, height, hud.height, m)});

  const double spacer = std::max(m, (height - content) / 2);
  topSpacer_->setFrame({width / 2, 0, 0, spacer});
  double y = spacer;
  // Padding constraint i joins item i (or the bottom spacer) to the view above it.
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i < paddingConstraints_.size()) y += paddingConstraints_[i]->constant;
    items[i]->setFrame({(width - sizes[i].width) / 2, y, sizes[i].width, sizes[i].height});
    y += sizes[i].height;
  }
  if (!paddingConstraints_.empty()) y += paddingConstraints_.back()->constant;
  bottomSpacer_->setFrame({width / 2, y, 0, spacer});
}

// ---------------------------------------------------------------------------------------------
// Showing and hiding

ns::TimerPtr sd_GXProgressHUD::startTimer(double delay, std::function<void()> block) {
  auto timer = ns::Timer::timer(seconds(delay), false, std::move(block));
  timer->addToRunLoop(ns::RunLoop::current());
  return timer;
}

void sd_GXProgressHUD::showAnimated(bool animated) {
  if (auto t = minShowTimer()) t->invalidate();
  useAnimation_ = animated;
  finished_ = false;
  if (graceTime_ > 0) {
    auto self = std::static_pointer_cast<sd_GXProgressHUD>(shared_from_this());
    graceTimer_ = startTimer(graceTime_, [self] {
      if (!self->finished_) self->showUsingAnimation(self->useAnimation_);
    });
    return;
  }
  showUsingAnimation(useAnimation_);
}

void sd_GXProgressHUD::hideAnimated(bool animated) {
  if (auto t = graceTimer()) t->invalidate();
  useAnimation_ = animated;
  finished_ = true;
  if (minShowTime_ > 0 && showStarted_) {
    const double elapsed =
        std::chrono::duration<double>(ns::Clock::current()->now() - *showStarted_).count();
    if (elapsed < minShowTime_) {
      auto self = std::static_pointer_cast<sd_GXProgressHUD>(shared_from_this());
      minShowTimer_ = startTimer(minShowTime_ - elapsed,
                                 [self] { self->hideUsingAnimation(self->useAnimation_); });
      return;
    }
  }
  hideUsingAnimation(useAnimation_);
}

// An earlier delayed hide is not cancelled: every started one fires, only the last is remembered.
void sd_GXProgressHUD::hideAnimated(bool animated, double delay) {
  auto self = std::static_pointer_cast<sd_GXProgressHUD>(shared_from_this());
  hideDelayTimer_ = startTimer(delay, [self, animated] { self->hideAnimated(animated); });
}

void sd_GXProgressHUD::showUsingAnimation(bool animated) {
  auto keep = shared_from_this();
  bezelView_->layer()->removeAllAnimations();
  backgroundView_->layer()->removeAllAnimations();
  if (auto t = hideDelayTimer()) t->invalidate();
  showStarted_ = ns::Clock::current()->now();
  // Texts may have changed since the last pass; labels do not tell the HUD.
  setNeedsLayout();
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
  if (animated && showStarted_) {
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
  if (type == sd_GXProgressHUDAnimation::Zoom)
    type = in ? sd_GXProgressHUDAnimation::ZoomIn : sd_GXProgressHUDAnimation::ZoomOut;
  const auto small = cg::AffineTransformMakeScale(0.5, 0.5);
  const auto large = cg::AffineTransformMakeScale(1.5, 1.5);
  auto bezel = bezelView_;
  if (in && bezel->alpha() == 0 && type == sd_GXProgressHUDAnimation::ZoomIn)
    bezel->setTransform(small);
  if (in && bezel->alpha() == 0 && type == sd_GXProgressHUDAnimation::ZoomOut)
    bezel->setTransform(large);
  auto background = backgroundView_;
  const double opacity = opacity_;
  auto animations = [=] {
    if (in) {
      bezel->setTransform(cg::AffineTransformIdentity);
    } else if (type == sd_GXProgressHUDAnimation::ZoomIn) {
      bezel->setTransform(large);
    } else if (type == sd_GXProgressHUDAnimation::ZoomOut) {
      bezel->setTransform(small);
    }
    bezel->setAlpha(in ? opacity : 0);
    background->setAlpha(in ? 1 : 0);
  };
  if (sd_GXIsOldSystem()) {
    ui::View::animateWithDuration(kAnimationDuration, 0,
                                  ui::ViewAnimationOptionBeginFromCurrentState, animations,
                                  std::move(completion));
  } else {
    ui::View::animateWithDuration(kAnimationDuration, 0, 1.0, 0,
                                  ui::ViewAnimationOptionBeginFromCurrentState, animations,
                                  std::move(completion));
  }
}

void sd_GXProgressHUD::done() {
  auto keep = shared_from_this();
  if (auto t = hideDelayTimer()) t->invalidate();
  setNSProgressDisplayLinkEnabled(false);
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
  auto current = progressObjectDisplayLink();
  if (enabled && progressObject_) {
    if (current) return;
    std::weak_ptr<sd_GXProgressHUD> weak =
        std::static_pointer_cast<sd_GXProgressHUD>(shared_from_this());
    // Held weakly so that a link left on cannot keep a released HUD alive.
    auto link = ns::DisplayLink::create([weak](ns::DisplayLink& l) {
      if (auto self = weak.lock()) {
        self->updateProgressFromProgressObject();
      } else {
        l.invalidate();
      }
    });
    link->addToRunLoop(ns::RunLoop::main());
    displayLink_ = link;
  } else {
    if (current) current->invalidate();
    displayLink_.reset();
  }
}

void sd_GXProgressHUD::updateProgressFromProgressObject() {
  if (progressObject_) setProgress(static_cast<float>(progressObject_->fractionCompleted()));
}

// Runs when the bezel is built and when the flag changes. Each run with the flag on adds one more
// group; with it off every effect of the bezel goes, whoever added it.
void sd_GXProgressHUD::updateBezelMotionEffects() {
  if (defaultMotionEffectsEnabled_) {
    auto x = std::make_shared<ui::InterpolatingMotionEffect>(
        "center.x", ui::InterpolatingMotionEffectType::TiltAlongHorizontalAxis);
    x->minimumRelativeValue = -10;
    x->maximumRelativeValue = 10;
    auto y = std::make_shared<ui::InterpolatingMotionEffect>(
        "center.y", ui::InterpolatingMotionEffectType::TiltAlongVerticalAxis);
    y->minimumRelativeValue = -10;
    y->maximumRelativeValue = 10;
    auto group = std::make_shared<ui::MotionEffectGroup>();
    group->motionEffects = {x, y};
    bezelView_->addMotionEffect(group);
  } else {
    const auto effects = bezelView_->motionEffects();
    for (const auto& effect : effects) bezelView_->removeMotionEffect(effect);
  }
}

void sd_GXProgressHUD::didMoveToSuperview() { statusBarOrientationDidChange(); }

void sd_GXProgressHUD::statusBarOrientationDidChange() {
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
  setCompletionBlock(std::move(completion));
  auto self = std::static_pointer_cast<sd_GXProgressHUD>(shared_from_this());
  // The task touches no view; the HUD is hidden again from the main queue.
  queue->async([self, task = std::move(task)]() mutable {
    if (task) task();
    ns::dispatchMain([self = std::move(self)] { self->cleanUp(); });
  });
  showAnimated(animated);
}

void sd_GXProgressHUD::cleanUp() {
  taskInProgress_ = false;
  hideAnimated(useAnimation_);
}

bool sd_GXProgressHUD::disd_GXackground() const {
  return backgroundView_->style() == sd_GXBackgroundViewStyle::SolidColor &&
         backgroundView_->color() == Color::colorWithWhite(0, 0.2);
}

void sd_GXProgressHUD::setDisd_GXackground(bool dim) {
  backgroundView_->setStyle(sd_GXBackgroundViewStyle::SolidColor);
  backgroundView_->setColor(dim ? Color::colorWithWhite(0, 0.2) : Color::clearColor());
}
