#include "platformsdk/uikit/TQProgressHUD.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Font.h"

namespace {

using ui::Color;

bool systemAtLeast13() {
  const std::string v = ui::Device::currentDevice()->systemVersion();
  try {
    return std::stoi(v) >= 13;
  } catch (...) {
    return true;
  }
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

// ---------------------------------------------------------------------------------------------
// TQBackgroundView

TQBackgroundView::TQBackgroundView(cg::Rect frame)
    : ui::View(frame), style_(TQBackgroundViewStyle::Blur) {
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
    std::lock_guard lock(effectLock_);
    old = std::move(effectView_);
    effectView_.reset();
  }
  if (old) old->removeFromSuperview();
  if (style_ == TQBackgroundViewStyle::Blur) {
    auto effect = ui::make<ui::VisualEffectView>(ui::BlurEffect::effectWithStyle(blurEffectStyle_));
    insertSubview(effect, 0);
    effect->setFrame(bounds());
    effect->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth |
                                ui::ViewAutoresizingFlexibleHeight);
    layer()->allowsGroupOpacity = false;
    std::lock_guard lock(effectLock_);
    effectView_ = effect;
  }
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

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr int kBlendModeCopy = 17;
}  // namespace

// Angles start at the top and run clockwise on screen.
void TQRoundProgressView::drawInContext(cg::BitmapContext& context) const {
  const cg::Rect b = bounds();
  const cg::Point c{b.size.width / 2, b.size.height / 2};
  const double start = -kPi / 2;
  const double end = start + 2 * kPi * static_cast<double>(progress_);
  if (annular_) {
    const double lineWidth = 2;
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

void TQBarProgressView::drawInContext(cg::BitmapContext& context) const {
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
// TQProgressHUDRoundedButton

TQProgressHUDRoundedButton::TQProgressHUDRoundedButton(cg::Rect frame)
    : ui::Button(frame, ui::ButtonType::Custom) {
  layer()->borderWidth = 1.0;
}

void TQProgressHUDRoundedButton::layoutSubviews() {
  ui::Button::layoutSubviews();
  layer()->cornerRadius = std::ceil(bounds().size.height / 2);
}

cg::Size TQProgressHUDRoundedButton::intrinsicContentSize() const {
  const auto title = titleForState(ui::ControlStateNormal);
  if (allControlEvents() == 0 || !title || title->empty()) return {0, 0};
  cg::Size size = ui::Button::intrinsicContentSize();
  size.width += 20;
  return size;
}

void TQProgressHUDRoundedButton::setTitleColor(const std::optional<ui::Color>& color,
                                               unsigned state) {
  ui::Button::setTitleColor(color, state);
  layer()->borderColor = color ? std::optional<cg::Color>(*color) : std::nullopt;
  setHighlighted(isHighlighted());
}

void TQProgressHUDRoundedButton::setHighlighted(bool highlighted) {
  ui::Button::setHighlighted(highlighted);
  const auto base = titleColorForState(ui::ControlStateSelected);
  if (highlighted && base) {
    setBackgroundColor(base->colorWithAlphaComponent(0.1));
  } else {
    setBackgroundColor(Color::clearColor());
  }
}

// ---------------------------------------------------------------------------------------------
// TQProgressHUD: class methods and set-up

std::shared_ptr<TQProgressHUD> TQProgressHUD::showHUDAddedTo(const ui::ViewPtr& view,
                                                             bool animated) {
  if (!view) return nullptr;
  auto hud = initWithView(view);
  hud->setRemoveFromSuperViewOnHide(true);
  view->addSubview(hud);
  hud->showAnimated(animated);
  return hud;
}

bool TQProgressHUD::hideHUDForView(const ui::ViewPtr& view, bool animated) {
  auto hud = HUDForView(view);
  if (!hud) return false;
  hud->setRemoveFromSuperViewOnHide(true);
  hud->hideAnimated(animated);
  return true;
}

std::shared_ptr<TQProgressHUD> TQProgressHUD::HUDForView(const ui::ViewPtr& view) {
  if (!view) return nullptr;
  const auto& subviews = view->subviews();
  for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
    auto hud = std::dynamic_pointer_cast<TQProgressHUD>(*it);
    if (hud && !hud->hasFinished()) return hud;
  }
  return nullptr;
}

TQProgressHUD::TQProgressHUD(cg::Rect frame) : ui::View(frame) {}

std::shared_ptr<TQProgressHUD> TQProgressHUD::initWithView(const ui::ViewPtr& view) {
  return initWithFrame(view ? view->bounds() : cg::RectZero);
}

std::shared_ptr<TQProgressHUD> TQProgressHUD::initWithFrame(cg::Rect frame) {
  auto hud = std::make_shared<TQProgressHUD>(frame);
  hud->commonInit();
  return hud;
}

TQProgressHUD::~TQProgressHUD() { ns::NotificationCenter::defaultCenter()->removeObserver(this); }

void TQProgressHUD::commonInit() {
  animationType_ = TQProgressHUDAnimation::Fade;
  mode_ = TQProgressHUDMode::Indeterminate;
  margin_ = kDefaultMargin;
  defaultMotionEffectsEnabled_ = false;
  contentColor_ = systemAtLeast13() ? Color::labelColor().colorWithAlphaComponent(0.7)
                                    : Color::colorWithWhite(0, 0.7);
  setOpaque(false);
  setBackgroundColor(Color::clearColor());
  setAlpha(0);
  setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
  layer()->allowsGroupOpacity = false;
  setupViews();
  updateIndicators();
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
  backgroundView_->setStyle(TQBackgroundViewStyle::SolidColor);
  backgroundView_->setBackgroundColor(Color::clearColor());
  backgroundView_->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth |
                                       ui::ViewAutoresizingFlexibleHeight);
  backgroundView_->setAlpha(0);
  addSubview(backgroundView_);

  bezelView_ = TQBackgroundView::create();
  bezelView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  bezelView_->layer()->cornerRadius = 5.0;
  bezelView_->setAlpha(0);
  addSubview(bezelView_);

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

  auto button = ui::make<TQProgressHUDRoundedButton>();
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

void TQProgressHUD::setMode(TQProgressHUDMode mode) {
  if (mode == mode_) return;
  mode_ = mode;
  updateIndicators();
}

void TQProgressHUD::setContentColor(std::optional<ui::Color> color) {
  if (color == contentColor_) return;
  contentColor_ = std::move(color);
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
  if (auto* indicator = dynamic_cast<TQProgressIndicator*>(indicator_.get()))
    indicator->setProgress(progress);
}

void TQProgressHUD::setProgressObject(std::shared_ptr<ns::Progress> progress) {
  if (progress == progressObject_) return;
  progressObject_ = std::move(progress);
  setNSProgressDisplayLinkEnabled(true);
}

void TQProgressHUD::setCustomView(ui::ViewPtr view) {
  if (view == customView_) return;
  customView_ = std::move(view);
  if (mode_ == TQProgressHUDMode::CustomView) updateIndicators();
}

TQProgressHUD::CompletionBlock TQProgressHUD::completionBlock() const {
  std::lock_guard lock(completionLock_);
  return completionBlock_;
}

void TQProgressHUD::setCompletionBlock(CompletionBlock block) {
  std::lock_guard lock(completionLock_);
  completionBlock_ = std::move(block);
}

void TQProgressHUD::markConstraints() {
  setNeedsUpdateConstraints();
  setNeedsLayout();
}

// ---------------------------------------------------------------------------------------------
// Indicator and colours

void TQProgressHUD::updateIndicators() {
  ui::ViewPtr indicator = indicator_;
  auto drop = [&] {
    if (indicator) indicator->removeFromSuperview();
    indicator.reset();
  };
  switch (mode_) {
    case TQProgressHUDMode::Indeterminate:
      if (!std::dynamic_pointer_cast<ui::ActivityIndicatorView>(indicator)) {
        drop();
        std::shared_ptr<ui::ActivityIndicatorView> spinner;
        if (systemAtLeast13()) {
          spinner = ui::make<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::Large);
          spinner->setColor(Color::whiteColor());
        } else {
          spinner = ui::make<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::WhiteLarge);
        }
        spinner->startAnimating();
        bezelView_->addSubview(spinner);
        indicator = spinner;
      }
      break;
    case TQProgressHUDMode::DeterminateHorizontalBar:
      drop();
      indicator = ui::make<TQBarProgressView>();
      bezelView_->addSubview(indicator);
      break;
    case TQProgressHUDMode::Determinate:
    case TQProgressHUDMode::AnnularDeterminate:
      if (!std::dynamic_pointer_cast<TQRoundProgressView>(indicator)) {
        drop();
        indicator = ui::make<TQRoundProgressView>();
        bezelView_->addSubview(indicator);
      }
      if (mode_ == TQProgressHUDMode::AnnularDeterminate)
        std::static_pointer_cast<TQRoundProgressView>(indicator)->setAnnular(true);
      break;
    case TQProgressHUDMode::CustomView:
      if (customView_ != indicator) {
        drop();
        indicator = customView_;
        if (indicator) bezelView_->addSubview(indicator);
      }
      break;
    case TQProgressHUDMode::Text:
      drop();
      break;
  }
  if (indicator) indicator->setTranslatesAutoresizingMaskIntoConstraints(false);
  indicator_ = indicator;
  if (auto* p = dynamic_cast<TQProgressIndicator*>(indicator_.get())) p->setProgress(progress_);
  updateViewsForColor(contentColor_);
  markConstraints();
}

void TQProgressHUD::updateViewsForColor(const std::optional<ui::Color>& color) {
  if (!color) return;
  label_->setTextColor(*color);
  detailsLabel_->setTextColor(*color);
  if (auto rounded = std::dynamic_pointer_cast<TQProgressHUDRoundedButton>(button_)) {
    rounded->setTitleColor(*color, ui::ControlStateNormal);
  } else {
    button_->setTitleColor(*color, ui::ControlStateNormal);
  }
  if (auto spinner = std::dynamic_pointer_cast<ui::ActivityIndicatorView>(indicator_)) {
    spinner->setColor(*color);
  } else if (auto round = std::dynamic_pointer_cast<TQRoundProgressView>(indicator_)) {
    round->setProgressTintColor(*color);
    round->setBackgroundTintColor(color->colorWithAlphaComponent(0.1));
  } else if (auto bar = std::dynamic_pointer_cast<TQBarProgressView>(indicator_)) {
    bar->setProgressColor(*color);
    bar->setLineColor(*color);
  } else if (indicator_) {
    indicator_->setTintColor(*color);
  }
}

// ---------------------------------------------------------------------------------------------
// Layout

void TQProgressHUD::updateConstraints() {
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

void TQProgressHUD::updatePaddingConstraints() {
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

void TQProgressHUD::layoutSubviews() {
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
void TQProgressHUD::layoutBezel() {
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

ns::TimerPtr TQProgressHUD::startTimer(double delay, std::function<void()> block) {
  auto timer = ns::Timer::timer(seconds(delay), false, std::move(block));
  timer->addToRunLoop(ns::RunLoop::current());
  return timer;
}

void TQProgressHUD::showAnimated(bool animated) {
  if (auto t = minShowTimer()) t->invalidate();
  useAnimation_ = animated;
  finished_ = false;
  if (graceTime_ > 0) {
    auto self = std::static_pointer_cast<TQProgressHUD>(shared_from_this());
    graceTimer_ = startTimer(graceTime_, [self] {
      if (!self->finished_) self->showUsingAnimation(self->useAnimation_);
    });
    return;
  }
  showUsingAnimation(useAnimation_);
}

void TQProgressHUD::hideAnimated(bool animated) {
  if (auto t = graceTimer()) t->invalidate();
  useAnimation_ = animated;
  finished_ = true;
  if (minShowTime_ > 0 && showStarted_) {
    const double elapsed =
        std::chrono::duration<double>(ns::Clock::current()->now() - *showStarted_).count();
    if (elapsed < minShowTime_) {
      auto self = std::static_pointer_cast<TQProgressHUD>(shared_from_this());
      minShowTimer_ = startTimer(minShowTime_ - elapsed,
                                 [self] { self->hideUsingAnimation(self->useAnimation_); });
      return;
    }
  }
  hideUsingAnimation(useAnimation_);
}

void TQProgressHUD::hideAnimated(bool animated, double delay) {
  if (auto t = hideDelayTimer()) t->invalidate();
  auto self = std::static_pointer_cast<TQProgressHUD>(shared_from_this());
  hideDelayTimer_ = startTimer(delay, [self, animated] { self->hideAnimated(animated); });
}

void TQProgressHUD::showUsingAnimation(bool animated) {
  auto keep = shared_from_this();
  bezelView_->layer()->removeAllAnimations();
  backgroundView_->layer()->removeAllAnimations();
  if (auto t = hideDelayTimer()) t->invalidate();
  showStarted_ = ns::Clock::current()->now();
  // Texts may have changed since the last pass; labels do not tell the HUD.
  setNeedsLayout();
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
  if (type == TQProgressHUDAnimation::Zoom)
    type = in ? TQProgressHUDAnimation::ZoomIn : TQProgressHUDAnimation::ZoomOut;
  const auto small = cg::AffineTransformMakeScale(0.5, 0.5);
  const auto large = cg::AffineTransformMakeScale(1.5, 1.5);
  auto bezel = bezelView_;
  if (in && bezel->alpha() == 0 && type == TQProgressHUDAnimation::ZoomIn)
    bezel->setTransform(small);
  if (in && bezel->alpha() == 0 && type == TQProgressHUDAnimation::ZoomOut)
    bezel->setTransform(large);
  auto background = backgroundView_;
  ui::View::animateWithDuration(
      kAnimationDuration, 0, 1.0, 0, ui::ViewAnimationOptionBeginFromCurrentState,
      [=] {
        if (in) {
          bezel->setTransform(cg::AffineTransformIdentity);
        } else if (type == TQProgressHUDAnimation::ZoomIn) {
          bezel->setTransform(large);
        } else if (type == TQProgressHUDAnimation::ZoomOut) {
          bezel->setTransform(small);
        }
        const double alpha = in ? 1 : 0;
        bezel->setAlpha(alpha);
        background->setAlpha(alpha);
      },
      std::move(completion));
}

void TQProgressHUD::done() {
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

void TQProgressHUD::setNSProgressDisplayLinkEnabled(bool enabled) {
  auto current = progressObjectDisplayLink();
  if (enabled && progressObject_) {
    if (current) return;
    std::weak_ptr<TQProgressHUD> weak = std::static_pointer_cast<TQProgressHUD>(shared_from_this());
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

void TQProgressHUD::updateProgressFromProgressObject() {
  if (progressObject_) setProgress(static_cast<float>(progressObject_->fractionCompleted()));
}

void TQProgressHUD::updateBezelMotionEffects() {
  if (defaultMotionEffectsEnabled_ && !bezelMotionEffects_) {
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
    bezelMotionEffects_ = group;
    bezelView_->addMotionEffect(group);
  } else if (!defaultMotionEffectsEnabled_ && bezelMotionEffects_) {
    bezelView_->removeMotionEffect(bezelMotionEffects_);
    bezelMotionEffects_.reset();
  }
}

void TQProgressHUD::didMoveToSuperview() { statusBarOrientationDidChange(); }

void TQProgressHUD::statusBarOrientationDidChange() {
  if (auto parent = superview()) setFrame(parent->bounds());
}
