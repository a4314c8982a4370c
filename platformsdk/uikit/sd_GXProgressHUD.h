// The second view-attached progress HUD, of the same design as TQProgressHUD but at an older
// interface level: forwarding properties (label texts and fonts, opacity, offsets, corner radius,
// dimmed background), running a task while it shows, and older-system branches decided by the
// Core Foundation version number (a translucent toolbar where there is no blur view). A separate
// component with public types of its own; only internal routines are shared with TQProgressHUD.
// Main thread only, except the tasks.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/DisplayLink.h"
#include "platform/foundation/Progress.h"
#include "platform/foundation/Timer.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/MotionEffect.h"
#include "platform/uikit/Toolbar.h"
#include "platform/uikit/View.h"
#include "platform/uikit/VisualEffectView.h"

class sd_GXProgressHUD;
namespace hudcore {
struct Layout;
}

// Version thresholds of the Core Foundation version number: the iOS 7 and iOS 8 levels. A system
// below the first is "old".
inline constexpr double sd_GXCoreFoundationVersionIOS7 = 847.2;
inline constexpr double sd_GXCoreFoundationVersionIOS8 = 1129.15;
// The running system's Core Foundation version number, derived from the device's system version.
double sd_GXCoreFoundationVersionNumber();
bool sd_GXIsOldSystem();

enum class sd_GXProgressHUDMode : long {
  Indeterminate = 0,
  Determinate = 1,
  DeterminateHorizontalBar = 2,
  AnnularDeterminate = 3,
  CustomView = 4,
  Text = 5,
};

enum class sd_GXProgressHUDAnimation : long { Fade = 0, Zoom = 1, ZoomOut = 2, ZoomIn = 3 };

enum class sd_GXBackgroundViewStyle : long { SolidColor = 0, Blur = 1 };

class sd_GXProgressHUDDelegate {
 public:
  virtual ~sd_GXProgressHUDDelegate() = default;
  // Optional: the default does nothing.
  virtual void hudWasHidden(sd_GXProgressHUD& hud) { (void)hud; }
};

// Indicators that take a progress value (the round and bar views).
class sd_GXProgressIndicator {
 public:
  virtual ~sd_GXProgressIndicator() = default;
  virtual void setProgress(float progress) = 0;
};

// The bezel and the background: a solid colour or a blur under an optional colour.
class sd_GXBackgroundView : public ui::View {
 public:
  // Use `create`: the blur view can only be added once the view is owned by a shared pointer.
  explicit sd_GXBackgroundView(cg::Rect frame = cg::RectZero);
  static std::shared_ptr<sd_GXBackgroundView> create(cg::Rect frame = cg::RectZero);
  std::string className() const override { return "sd_GXBackgroundView"; }

  sd_GXBackgroundViewStyle style() const { return style_; }
  // On an old system the blur style is turned into the solid one.
  void setStyle(sd_GXBackgroundViewStyle style);
  const std::optional<ui::Color>& color() const { return color_; }
  void setColor(std::optional<ui::Color> color);
  std::shared_ptr<ui::VisualEffectView> effectView() const;
  // The blur's stand-in below the iOS 8 level.
  std::shared_ptr<ui::Toolbar> toolbar() const;
  // Shrinks to what its constraints allow.
  cg::Size intrinsicContentSize() const override { return {0, 0}; }

 private:
  void updateForBackgroundStyle();

  sd_GXBackgroundViewStyle style_;
  std::optional<ui::Color> color_;
  mutable std::mutex effectLock_;
  std::shared_ptr<ui::VisualEffectView> effectView_;
  std::shared_ptr<ui::Toolbar> toolbar_;
};

// A 37 x 37 circle: an outline with a growing arc, or a ring when annular.
class sd_GXRoundProgressView : public ui::View, public sd_GXProgressIndicator {
 public:
  sd_GXRoundProgressView();
  explicit sd_GXRoundProgressView(cg::Rect frame);
  std::string className() const override { return "sd_GXRoundProgressView"; }

  float progress() const { return progress_; }
  void setProgress(float progress) override;
  const ui::Color& progressTintColor() const { return progressTintColor_; }
  void setProgressTintColor(const ui::Color& c);
  const ui::Color& backgroundTintColor() const { return backgroundTintColor_; }
  void setBackgroundTintColor(const ui::Color& c);
  bool isAnnular() const { return annular_; }
  void setAnnular(bool a) { annular_ = a; }
  cg::Size intrinsicContentSize() const override { return {37, 37}; }
  // Stroke width and caps of the annular ring: 5 and round on an old system, 2 and square
  // otherwise.
  double annularLineWidth() const;
  // Draws the bounds into a context whose user space is the view's (origin top left).
  void drawInContext(cg::BitmapContext& context) const;

 private:
  float progress_ = 0;
  ui::Color progressTintColor_;
  ui::Color backgroundTintColor_;
  bool annular_ = false;
};

// A rounded horizontal bar filling from the left.
class sd_GXBarProgressView : public ui::View, public sd_GXProgressIndicator {
 public:
  sd_GXBarProgressView();
  explicit sd_GXBarProgressView(cg::Rect frame);
  std::string className() const override { return "sd_GXBarProgressView"; }

  float progress() const { return progress_; }
  void setProgress(float progress) override;
  const ui::Color& lineColor() const { return lineColor_; }
  void setLineColor(const ui::Color& c) { lineColor_ = c; }
  const ui::Color& progressRemainingColor() const { return progressRemainingColor_; }
  void setProgressRemainingColor(const ui::Color& c);
  const ui::Color& progressColor() const { return progressColor_; }
  void setProgressColor(const ui::Color& c);
  // 120 x 10; 120 x 20 on an old system.
  cg::Size intrinsicContentSize() const override;
  // Draws the bounds into a context whose user space is the view's (origin top left).
  void drawInContext(cg::BitmapContext& context) const;

 private:
  float progress_ = 0;
  ui::Color lineColor_;
  ui::Color progressRemainingColor_;
  ui::Color progressColor_;
};

// The HUD's button: a pill outlined in its title colour; no size without an action.
class sd_GXProgressHUDRoundedButton : public ui::Button {
 public:
  explicit sd_GXProgressHUDRoundedButton(cg::Rect frame = cg::RectZero);
  std::string className() const override { return "sd_GXProgressHUDRoundedButton"; }
  void layoutSubviews() override;
  cg::Size intrinsicContentSize() const override;
  void setTitleColor(const std::optional<ui::Color>& color, unsigned state);
  void setHighlighted(bool highlighted) override;
};

class sd_GXProgressHUD : public ui::View {
 public:
  using CompletionBlock = std::function<void()>;

  static constexpr double kDefaultPadding = 4.0;
  static constexpr double kDefaultMargin = 20.0;
  static constexpr double kAnimationDuration = 0.3;

  // A HUD over `view` that removes itself when hidden, added as the view's last subview and shown.
  static std::shared_ptr<sd_GXProgressHUD> showHUDAddedTo(const ui::ViewPtr& view, bool animated);
  // Hides the HUD that HUDForView finds; false when there is none.
  static bool hideHUDForView(const ui::ViewPtr& view, bool animated);
  // The last-added subview that is a HUD (subclasses included) and has not finished.
  static std::shared_ptr<sd_GXProgressHUD> HUDForView(const ui::ViewPtr& view);
  // Every HUD of the view, first to last, finished or not.
  static std::vector<std::shared_ptr<sd_GXProgressHUD>> allHUDsForView(const ui::ViewPtr& view);
  // Hides each of them (removing them when hidden); how many there were.
  static std::size_t hideAllHUDsForView(const ui::ViewPtr& view, bool animated);

  // Covers the view's bounds. Call `commonInit` once the HUD is owned by a shared pointer: the
  // factory functions below do.
  explicit sd_GXProgressHUD(cg::Rect frame);
  static std::shared_ptr<sd_GXProgressHUD> initWithView(const ui::ViewPtr& view);
  static std::shared_ptr<sd_GXProgressHUD> initWithFrame(cg::Rect frame);
  static std::shared_ptr<sd_GXProgressHUD> initWithWindow(const ui::ViewPtr& window) {
    return initWithView(window);
  }
  ~sd_GXProgressHUD() override;
  std::string className() const override { return "sd_GXProgressHUD"; }

  void showAnimated(bool animated);
  void hideAnimated(bool animated);
  void hideAnimated(bool animated, double delay);
  void show(bool animated) { showAnimated(animated); }
  void hide(bool animated) { hideAnimated(animated); }
  void hide(bool animated, double delay) { hideAnimated(animated, delay); }

  // Runs `task` on `queue` (the default-priority global queue when null) while the HUD shows, then
  // hides it from the main queue; `completion` becomes the completion block.
  using Task = std::function<void()>;
  void showAnimated(bool animated, Task task);
  void showAnimated(bool animated, Task task, CompletionBlock completion);
  void showAnimated(bool animated, Task task, const std::shared_ptr<ns::DispatchQueue>& queue);
  void showAnimated(bool animated, Task task, std::shared_ptr<ns::DispatchQueue> queue,
                    CompletionBlock completion);
  // The target's method called with the one object, on the global queue.
  template <class T, class A>
  void showWhileExecuting(void (T::*method)(A), std::shared_ptr<T> target, A object,
                          bool animated) {
    showAnimated(animated, [method, target = std::move(target), object = std::move(object)] {
      if (target) ((*target).*method)(object);
    });
  }
  bool taskInProgress() const { return taskInProgress_.load(); }

  double opacity() const { return opacity_; }
  void setOpacity(double opacity) { opacity_ = opacity; }
  const std::optional<ui::Color>& activityIndicatorColor() const { return activityIndicatorColor_; }
  void setActivityIndicatorColor(std::optional<ui::Color> color);
  std::string labelText() const { return label_->text(); }
  void setLabelText(const std::string& text) {
    label_->setText(text);
    setNeedsLayout();
  }
  ui::Font labelFont() const { return label_->font(); }
  void setLabelFont(const ui::Font& font) {
    label_->setFont(font);
    setNeedsLayout();
  }
  ui::Color labelColor() const { return label_->textColor(); }
  void setLabelColor(const ui::Color& color) { label_->setTextColor(color); }
  std::string detailsLabelText() const { return detailsLabel_->text(); }
  void setDetailsLabelText(const std::string& text) {
    detailsLabel_->setText(text);
    setNeedsLayout();
  }
  ui::Font detailsLabelFont() const { return detailsLabel_->font(); }
  void setDetailsLabelFont(const ui::Font& font) {
    detailsLabel_->setFont(font);
    setNeedsLayout();
  }
  ui::Color detailsLabelColor() const { return detailsLabel_->textColor(); }
  void setDetailsLabelColor(const ui::Color& color) { detailsLabel_->setTextColor(color); }
  const std::optional<ui::Color>& color() const { return bezelView_->color(); }
  void setColor(std::optional<ui::Color> color) { bezelView_->setColor(std::move(color)); }
  double xOffset() const { return offset_.x; }
  void setXOffset(double x) { setOffset({x, offset_.y}); }
  double yOffset() const { return offset_.y; }
  void setYOffset(double y) { setOffset({offset_.x, y}); }
  double cornerRadius() const { return bezelView_->layer()->cornerRadius; }
  void setCornerRadius(double r) { bezelView_->layer()->cornerRadius = r; }
  bool disd_GXackground() const;
  void setDisd_GXackground(bool dim);
  cg::Size size() const { return bezelView_->frame().size; }

  sd_GXProgressHUDMode mode() const { return mode_; }
  void setMode(sd_GXProgressHUDMode mode);
  sd_GXProgressHUDAnimation animationType() const { return animationType_; }
  void setAnimationType(sd_GXProgressHUDAnimation t) { animationType_ = t; }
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
  std::shared_ptr<sd_GXProgressHUDDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<sd_GXProgressHUDDelegate> d) { delegate_ = std::move(d); }

  const std::shared_ptr<sd_GXBackgroundView>& bezelView() const { return bezelView_; }
  const std::shared_ptr<sd_GXBackgroundView>& backgroundView() const { return backgroundView_; }
  const std::shared_ptr<ui::Label>& label() const { return label_; }
  const std::shared_ptr<ui::Label>& detailsLabel() const { return detailsLabel_; }
  const std::shared_ptr<ui::Button>& button() const { return button_; }

  // State the tests and subclasses read.
  bool hasFinished() const { return finished_; }
  const ui::ViewPtr& indicator() const { return indicator_; }
  bool isShowing() const { return showStarted_.has_value(); }
  // Hides with the latest animated flag once a task has run.
  void cleanUp();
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
  void animateIn(bool in, sd_GXProgressHUDAnimation type, std::function<void(bool)> completion);
  void done();
  void layoutBezel();
  // What the shared layout routines read.
  hudcore::Layout layoutParts();

  sd_GXProgressHUDMode mode_ = sd_GXProgressHUDMode::Indeterminate;
  sd_GXProgressHUDAnimation animationType_ = sd_GXProgressHUDAnimation::Fade;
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
  std::weak_ptr<sd_GXProgressHUDDelegate> delegate_;

  std::shared_ptr<sd_GXBackgroundView> bezelView_;
  std::shared_ptr<sd_GXBackgroundView> backgroundView_;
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
  double opacity_ = 1.0;
  std::atomic<bool> taskInProgress_{false};
  std::optional<ui::Color> activityIndicatorColor_;
  std::weak_ptr<ns::Timer> graceTimer_;
  std::weak_ptr<ns::Timer> minShowTimer_;
  std::weak_ptr<ns::Timer> hideDelayTimer_;
  std::weak_ptr<ns::DisplayLink> displayLink_;
  std::shared_ptr<ns::Object> orientationObserver_;
};
