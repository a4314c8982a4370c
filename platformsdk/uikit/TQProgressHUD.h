// A progress HUD laid over a host view while work runs: a small rounded blurred bezel in the middle
// holding an indicator (spinner, round, annular or bar progress, a custom view, or none), a title,
// details and a button, over a full-size background view. Grace, minimum-show and delayed-hide
// timers keep short tasks from flashing it. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/foundation/DisplayLink.h"
#include "platform/foundation/Progress.h"
#include "platform/foundation/Timer.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/MotionEffect.h"
#include "platform/uikit/View.h"
#include "platform/uikit/VisualEffectView.h"

class TQProgressHUD;
namespace hudcore {
struct Layout;
}

enum class TQProgressHUDMode : long {
  Indeterminate = 0,
  Determinate = 1,
  DeterminateHorizontalBar = 2,
  AnnularDeterminate = 3,
  CustomView = 4,
  Text = 5,
};

enum class TQProgressHUDAnimation : long { Fade = 0, Zoom = 1, ZoomOut = 2, ZoomIn = 3 };

enum class TQBackgroundViewStyle : long { SolidColor = 0, Blur = 1 };

class TQProgressHUDDelegate {
 public:
  virtual ~TQProgressHUDDelegate() = default;
  // Optional: the default does nothing.
  virtual void hudWasHidden(TQProgressHUD& hud) { (void)hud; }
};

// Indicators that take a progress value (the round and bar views).
class TQProgressIndicator {
 public:
  virtual ~TQProgressIndicator() = default;
  virtual void setProgress(float progress) = 0;
};

// The bezel and the background: a solid colour or a blur under an optional colour.
class TQBackgroundView : public ui::View {
 public:
  // Use `create`: the blur view can only be added once the view is owned by a shared pointer.
  explicit TQBackgroundView(cg::Rect frame = cg::RectZero);
  static std::shared_ptr<TQBackgroundView> create(cg::Rect frame = cg::RectZero);
  std::string className() const override { return "TQBackgroundView"; }

  TQBackgroundViewStyle style() const { return style_; }
  void setStyle(TQBackgroundViewStyle style);
  ui::BlurEffectStyle blurEffectStyle() const { return blurEffectStyle_; }
  void setBlurEffectStyle(ui::BlurEffectStyle style);
  const std::optional<ui::Color>& color() const { return color_; }
  void setColor(std::optional<ui::Color> color);
  std::shared_ptr<ui::VisualEffectView> effectView() const;
  // Shrinks to what its constraints allow.
  cg::Size intrinsicContentSize() const override { return {0, 0}; }

 private:
  void updateForBackgroundStyle();

  TQBackgroundViewStyle style_;
  ui::BlurEffectStyle blurEffectStyle_;
  std::optional<ui::Color> color_;
  mutable std::mutex effectLock_;
  std::shared_ptr<ui::VisualEffectView> effectView_;
};

// A 37 x 37 circle: an outline with a growing arc, or a ring when annular.
class TQRoundProgressView : public ui::View, public TQProgressIndicator {
 public:
  TQRoundProgressView();
  explicit TQRoundProgressView(cg::Rect frame);
  std::string className() const override { return "TQRoundProgressView"; }

  float progress() const { return progress_; }
  void setProgress(float progress) override;
  const ui::Color& progressTintColor() const { return progressTintColor_; }
  void setProgressTintColor(const ui::Color& c);
  const ui::Color& backgroundTintColor() const { return backgroundTintColor_; }
  void setBackgroundTintColor(const ui::Color& c);
  bool isAnnular() const { return annular_; }
  void setAnnular(bool a) { annular_ = a; }
  cg::Size intrinsicContentSize() const override { return {37, 37}; }
  // Draws the view's bounds into a context whose user space is the view's (origin top left).
  void drawInContext(cg::BitmapContext& context) const;

 private:
  float progress_ = 0;
  ui::Color progressTintColor_;
  ui::Color backgroundTintColor_;
  bool annular_ = false;
};

// A rounded horizontal bar filling from the left.
class TQBarProgressView : public ui::View, public TQProgressIndicator {
 public:
  TQBarProgressView();
  explicit TQBarProgressView(cg::Rect frame);
  std::string className() const override { return "TQBarProgressView"; }

  float progress() const { return progress_; }
  void setProgress(float progress) override;
  const ui::Color& lineColor() const { return lineColor_; }
  void setLineColor(const ui::Color& c) { lineColor_ = c; }
  const ui::Color& progressRemainingColor() const { return progressRemainingColor_; }
  void setProgressRemainingColor(const ui::Color& c);
  const ui::Color& progressColor() const { return progressColor_; }
  void setProgressColor(const ui::Color& c);
  cg::Size intrinsicContentSize() const override { return {120, 10}; }

  // Draws the bounds into a context whose user space is the view's (origin top left).
  void drawInContext(cg::BitmapContext& context) const;

 private:
  float progress_ = 0;
  ui::Color lineColor_;
  ui::Color progressRemainingColor_;
  ui::Color progressColor_;
};

// The HUD's button: a pill outlined in its title colour; no size without a title or an action.
class TQProgressHUDRoundedButton : public ui::Button {
 public:
  explicit TQProgressHUDRoundedButton(cg::Rect frame = cg::RectZero);
  std::string className() const override { return "TQProgressHUDRoundedButton"; }
  void layoutSubviews() override;
  cg::Size intrinsicContentSize() const override;
  void setTitleColor(const std::optional<ui::Color>& color, unsigned state);
  void setHighlighted(bool highlighted) override;
};

class TQProgressHUD : public ui::View {
 public:
  using CompletionBlock = std::function<void()>;

  static constexpr double kDefaultPadding = 4.0;
  static constexpr double kDefaultMargin = 20.0;
  static constexpr double kAnimationDuration = 0.3;

  // A HUD over `view` that removes itself when hidden, added as the view's last subview and shown.
  static std::shared_ptr<TQProgressHUD> showHUDAddedTo(const ui::ViewPtr& view, bool animated);
  // Hides the HUD that HUDForView finds; false when there is none.
  static bool hideHUDForView(const ui::ViewPtr& view, bool animated);
  // The last-added subview that is a HUD (subclasses included) and has not finished.
  static std::shared_ptr<TQProgressHUD> HUDForView(const ui::ViewPtr& view);

  // Covers the view's bounds. Call `commonInit` once the HUD is owned by a shared pointer: the
  // factory functions below do.
  explicit TQProgressHUD(cg::Rect frame);
  static std::shared_ptr<TQProgressHUD> initWithView(const ui::ViewPtr& view);
  static std::shared_ptr<TQProgressHUD> initWithFrame(cg::Rect frame);
  ~TQProgressHUD() override;
  std::string className() const override { return "TQProgressHUD"; }

  void showAnimated(bool animated);
  void hideAnimated(bool animated);
  void hideAnimated(bool animated, double delay);

  TQProgressHUDMode mode() const { return mode_; }
  void setMode(TQProgressHUDMode mode);
  TQProgressHUDAnimation animationType() const { return animationType_; }
  void setAnimationType(TQProgressHUDAnimation t) { animationType_ = t; }
  const std::optional<ui::Color>& contentColor() const { return contentColor_; }
  void setContentColor(std::optional<ui::Color> color);
  double margin() const { return margin_; }
  void setMargin(double margin);
  cg::Point offset() const { return offset_; }
  void setOffset(cg::Point offset);
  cg::Size minSize() const { return minSize_; }
  void setMinSize(cg::Size size);
  bool isSquare() const { return square_; }
  void setSquare(bool square);
  bool areDefaultMotionEffectsEnabled() const { return defaultMotionEffectsEnabled_; }
  void setDefaultMotionEffectsEnabled(bool enabled);
  double graceTime() const { return graceTime_; }
  void setGraceTime(double t) { graceTime_ = t; }
  double minShowTime() const { return minShowTime_; }
  void setMinShowTime(double t) { minShowTime_ = t; }
  bool removeFromSuperViewOnHide() const { return removeFromSuperViewOnHide_; }
  void setRemoveFromSuperViewOnHide(bool r) { removeFromSuperViewOnHide_ = r; }
  float progress() const { return progress_; }
  void setProgress(float progress);
  const std::shared_ptr<ns::Progress>& progressObject() const { return progressObject_; }
  void setProgressObject(std::shared_ptr<ns::Progress> progress);
  const ui::ViewPtr& customView() const { return customView_; }
  void setCustomView(ui::ViewPtr view);
  CompletionBlock completionBlock() const;
  void setCompletionBlock(CompletionBlock block);
  std::shared_ptr<TQProgressHUDDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<TQProgressHUDDelegate> d) { delegate_ = std::move(d); }

  const std::shared_ptr<TQBackgroundView>& bezelView() const { return bezelView_; }
  const std::shared_ptr<TQBackgroundView>& backgroundView() const { return backgroundView_; }
  const std::shared_ptr<ui::Label>& label() const { return label_; }
  const std::shared_ptr<ui::Label>& detailsLabel() const { return detailsLabel_; }
  const std::shared_ptr<ui::Button>& button() const { return button_; }

  // State the tests and subclasses read.
  bool hasFinished() const { return finished_; }
  const ui::ViewPtr& indicator() const { return indicator_; }
  bool isShowing() const { return showStarted_.has_value(); }
  const std::vector<ui::LayoutConstraintPtr>& paddingConstraints() const {
    return paddingConstraints_;
  }
  const std::vector<ui::LayoutConstraintPtr>& bezelConstraints() const { return bezelConstraints_; }
  ns::TimerPtr graceTimer() const { return graceTimer_.lock(); }
  ns::TimerPtr minShowTimer() const { return minShowTimer_.lock(); }
  ns::TimerPtr hideDelayTimer() const { return hideDelayTimer_.lock(); }
  std::shared_ptr<ns::DisplayLink> progressObjectDisplayLink() const { return displayLink_.lock(); }

  void updateConstraints() override;
  void layoutSubviews() override;
  void didMoveToSuperview() override;
  void statusBarOrientationDidChange();
  void updateProgressFromProgressObject();

 protected:
  void commonInit();

 private:
  void setupViews();
  void updateIndicators();
  void updateViewsForColor(const std::optional<ui::Color>& color);
  void updatePaddingConstraints();
  void updateBezelMotionEffects();
  void setNSProgressDisplayLinkEnabled(bool enabled);
  void markConstraints();
  void showUsingAnimation(bool animated);
  void hideUsingAnimation(bool animated);
  void animateIn(bool in, TQProgressHUDAnimation type, std::function<void(bool)> completion);
  void done();
  void layoutBezel();
  // What the shared layout routines read.
  hudcore::Layout layoutParts();

  TQProgressHUDMode mode_ = TQProgressHUDMode::Indeterminate;
  TQProgressHUDAnimation animationType_ = TQProgressHUDAnimation::Fade;
  std::optional<ui::Color> contentColor_;
  double margin_ = kDefaultMargin;
  cg::Point offset_{0, 0};
  cg::Size minSize_{0, 0};
  bool square_ = false;
  bool defaultMotionEffectsEnabled_ = false;
  double graceTime_ = 0;
  double minShowTime_ = 0;
  bool removeFromSuperViewOnHide_ = false;
  float progress_ = 0;
  std::shared_ptr<ns::Progress> progressObject_;
  ui::ViewPtr customView_;
  mutable std::mutex completionLock_;
  CompletionBlock completionBlock_;
  std::weak_ptr<TQProgressHUDDelegate> delegate_;

  std::shared_ptr<TQBackgroundView> bezelView_;
  std::shared_ptr<TQBackgroundView> backgroundView_;
  std::shared_ptr<ui::Label> label_;
  std::shared_ptr<ui::Label> detailsLabel_;
  std::shared_ptr<ui::Button> button_;
  ui::ViewPtr topSpacer_;
  ui::ViewPtr bottomSpacer_;

  bool useAnimation_ = false;
  bool finished_ = false;
  ui::ViewPtr indicator_;
  std::optional<ns::TimePoint> showStarted_;
  std::vector<ui::LayoutConstraintPtr> paddingConstraints_;
  std::vector<ui::LayoutConstraintPtr> bezelConstraints_;
  std::shared_ptr<ui::MotionEffectGroup> bezelMotionEffects_;
  std::weak_ptr<ns::Timer> graceTimer_;
  std::weak_ptr<ns::Timer> minShowTimer_;
  std::weak_ptr<ns::Timer> hideDelayTimer_;
  std::weak_ptr<ns::DisplayLink> displayLink_;
  std::shared_ptr<ns::Object> orientationObserver_;
};
