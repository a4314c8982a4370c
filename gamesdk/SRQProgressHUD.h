// The game SDK's status HUD: one full-window overlay per process with a rounded, blurred bezel
// holding a spinner, a progress ring or an image, and an optional status text. Shows and
// dismissals are queued on the main operation queue and run in the order asked; image messages
// dismiss themselves after a time computed from the text length. While shown, a transparent
// control over the window swallows every touch. The game SDK reaches it only through SHUD.
// Main thread only. Not a view-attached HUD for other screens.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Timer.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/View.h"

namespace ui {
class Control;
class ImageView;
class Label;
class VisualEffectView;
class Window;
}  // namespace ui
class SRQProgressAnimatedView;
class SRQRadialGradientLayer;

enum SRQProgressHUDStyle : long {
  SRQProgressHUDStyleLight = 0,
  SRQProgressHUDStyleDark = 1,
  SRQProgressHUDStyleCustom = 2
};

enum SRQProgressHUDMaskType : unsigned long {
  SRQProgressHUDMaskTypeNone = 1,  // the accessibility label goes on the bezel
  SRQProgressHUDMaskTypeClear = 2,
  SRQProgressHUDMaskTypeBlack = 3,
  SRQProgressHUDMaskTypeGradient = 4,
  SRQProgressHUDMaskTypeCustom = 5,  // backgroundLayerColor
};

enum SRQProgressHUDAnimationType : unsigned long {
  SRQProgressHUDAnimationTypeFlat = 0,    // the ring spinner
  SRQProgressHUDAnimationTypeNative = 1,  // the system activity indicator
};

inline constexpr const char* SRQProgressHUDWillAppearNotification =
    "SRQProgressHUDWillAppearNotification";
inline constexpr const char* SRQProgressHUDDidAppearNotification =
    "SRQProgressHUDDidAppearNotification";
inline constexpr const char* SRQProgressHUDWillDisappearNotification =
    "SRQProgressHUDWillDisappearNotification";
inline constexpr const char* SRQProgressHUDDidDisappearNotification =
    "SRQProgressHUDDidDisappearNotification";
inline constexpr const char* SRQProgressHUDDidReceiveTouchEventNotification =
    "SRQProgressHUDDidReceiveTouchEventNotification";
inline constexpr const char* SRQProgressHUDDidTouchDownInsideNotification =
    "SRQProgressHUDDidTouchDownInsideNotification";
inline constexpr const char* SRQProgressHUDStatusUserInfoKey = "SRQProgressHUDStatusUserInfoKey";

class SRQProgressHUD : public ui::View {
 public:
  using Completion = std::function<void()>;

  // The one instance, made on first use with the key window's bounds.
  static std::shared_ptr<SRQProgressHUD> sharedView();

  // ---- configuration (stored on the shared instance; used at the next show or layout) ----
  static void setDefaultStyle(long style);  // also the bezel's alpha: 0 for custom, else 1
  static void setDefaultMaskType(unsigned long maskType);
  static void setDefaultAnimationType(unsigned long type);
  static void setContainerView(const ui::ViewPtr& view);
  static void setMinimumSize(cg::Size size);
  static void setRingThickness(double thickness);
  static void setRingRadius(double radius);
  static void setRingNoTextRadius(double radius);
  static void setCornerRadius(double radius);
  static void setBorderColor(const ui::Color& color);  // straight onto the bezel's layer
  static void setBorderWidth(double width);            // straight onto the bezel's layer
  static void setFont(const ui::Font& font);
  static void setForegroundColor(const ui::Color& color);  // then the custom style
  static void setBackgroundColor(const ui::Color& color);  // then the custom style
  static void setBackgroundLayerColor(const ui::Color& color);
  static void setImageViewSize(cg::Size size);
  static void setInfoImage(const ui::ImagePtr& image);
  static void setSuccessImage(const ui::ImagePtr& image);
  static void setErrorImage(const ui::ImagePtr& image);
  static void setViewForExtension(const ui::ViewPtr& view);
  static void setMinimumDismissTimeInterval(double seconds);
  static void setMaximumDismissTimeInterval(double seconds);
  static void setFadeInAnimationDuration(double seconds);
  static void setFadeOutAnimationDuration(double seconds);
  static void setMaxSupportedWindowLevel(double level);
  static void setHapticsEnabled(bool enabled);
  static void setOffsetFromCenter(cg::Point offset);
  static void resetOffsetFromCenter();
  // At once: the status text and the bezel's layout (nothing queued, moved or posted).
  static void setStatus(const std::string& status);

  // ---- showing (queued; an empty status means no text) ----
  static void show();
  static void showWithMaskType(unsigned long maskType);
  static void showWithStatus(const std::string& status);
  static void showWithStatus(const std::string& status, unsigned long maskType);
  static void showProgress(float progress);
  static void showProgress(float progress, unsigned long maskType);
  static void showProgress(float progress, const std::string& status);
  static void showProgress(float progress, const std::string& status, unsigned long maskType);
  static void showInfoWithStatus(const std::string& status);
  static void showInfoWithStatus(const std::string& status, unsigned long maskType);
  static void showSuccessWithStatus(const std::string& status);
  static void showSuccessWithStatus(const std::string& status, unsigned long maskType);
  static void showErrorWithStatus(const std::string& status);
  static void showErrorWithStatus(const std::string& status, unsigned long maskType);
  static void showImage(const ui::ImagePtr& image, const std::string& status);
  static void showImage(const ui::ImagePtr& image, const std::string& status,
                        unsigned long maskType);

  // ---- dismissing and queries ----
  static void dismiss();
  static void dismissWithCompletion(Completion completion);
  static void dismissWithDelay(double delay);
  static void dismissWithDelay(double delay, Completion completion);
  // One spinner show less; dismisses when none is left.
  static void popActivity();
  static bool isVisible();
  // Seconds an image message stays: 0.06 per UTF-16 unit + 0.5, within the minimum and maximum.
  static double displayDurationForString(const std::string& text);

  // ---- state, read by tests and by the class methods ----
  long defaultStyle() const { return defaultStyle_; }
  unsigned long defaultMaskType() const { return defaultMaskType_; }
  unsigned long defaultAnimationType() const { return defaultAnimationType_; }
  const ui::ViewPtr& containerView() const { return containerView_; }
  cg::Size minimumSize() const { return minimumSize_; }
  double ringThickness() const { return ringThickness_; }
  double ringRadius() const { return ringRadius_; }
  double ringNoTextRadius() const { return ringNoTextRadius_; }
  double cornerRadius() const { return cornerRadius_; }
  const ui::Font& font() const { return font_; }
  const ui::Color& hudBackgroundColor() const { return backgroundColor_; }
  const ui::Color& foregroundColor() const { return foregroundColor_; }
  const ui::Color& backgroundLayerColor() const { return backgroundLayerColor_; }
  cg::Size imageViewSize() const { return imageViewSize_; }
  const ui::ImagePtr& infoImage() const { return infoImage_; }
  const ui::ImagePtr& successImage() const { return successImage_; }
  const ui::ImagePtr& errorImage() const { return errorImage_; }
  const ui::ViewPtr& viewForExtension() const { return viewForExtension_; }
  double minimumDismissTimeInterval() const { return minimumDismissTimeInterval_; }
  double maximumDismissTimeInterval() const { return maximumDismissTimeInterval_; }
  cg::Point offsetFromCenter() const { return offsetFromCenter_; }
  double fadeInAnimationDuration() const { return fadeInAnimationDuration_; }
  double fadeOutAnimationDuration() const { return fadeOutAnimationDuration_; }
  double maxSupportedWindowLevel() const { return maxSupportedWindowLevel_; }
  bool hapticsEnabled() const { return hapticsEnabled_; }
  double progress() const { return progress_; }
  unsigned long activityCount() const { return activityCount_; }
  const ns::TimerPtr& fadeOutTimer() const { return fadeOutTimer_; }

  // The parts, made on first access and reconfigured on every access.
  std::shared_ptr<ui::Control> controlView();
  ui::ViewPtr backgroundView();
  std::shared_ptr<SRQRadialGradientLayer> backgroundRadialGradientLayer() const {
    return gradientLayer_;
  }
  std::shared_ptr<ui::VisualEffectView> hudView();
  std::shared_ptr<ui::VisualEffectView> hudVibrancyView();
  std::shared_ptr<ui::Label> statusLabel();
  std::shared_ptr<ui::ImageView> imageView();
  ui::ViewPtr indefiniteAnimatedView();
  std::shared_ptr<SRQProgressAnimatedView> ringView();
  std::shared_ptr<SRQProgressAnimatedView> backgroundRingView();

  std::string className() const override { return "SRQProgressHUD"; }

  // Internal: sharedView() makes the instance through these.
  struct Private {};
  SRQProgressHUD(Private, cg::Rect frame);

 private:
  void setUp();
  void setFadeOutTimer(ns::TimerPtr timer);
  ui::Color styleForeground() const;
  ui::Color styleBezelColor() const;
  bool hasStatus();

  // Queued work of the shows and the dismissal.
  void queueShowProgress(float progress, std::string status, std::optional<unsigned long> mask);
  void queueShowImage(ui::ImagePtr image, std::string status, double duration,
                      std::optional<unsigned long> mask);
  void queueDismiss(double delay, Completion completion);
  void runShowProgress(float progress, const std::string& status);
  void runShowImage(ui::ImagePtr image, const std::string& status, double duration);
  void runDismiss(double delay, Completion completion);

  void showStatus(const std::string& status);
  void updateViewHierarchy();
  void updateHUDFrame();
  void positionHUD(const ns::Notification* notification);
  void moveToPoint(cg::Point point, double angle);
  void updateMotionEffectForOrientation(long orientation);
  void addBlur();
  void cancelRingLayerAnimation();
  void cancelIndefiniteAnimatedViewAnimation();
  void registerNotifications();
  void post(const char* name, bool withObject);
  std::shared_ptr<ui::Window> frontWindow() const;
  double visibleKeyboardHeight() const;
  void controlViewDidReceiveTouchEvent(cg::Point locationInHUD);

  long defaultStyle_ = SRQProgressHUDStyleLight;
  unsigned long defaultMaskType_ = SRQProgressHUDMaskTypeNone;
  unsigned long defaultAnimationType_ = SRQProgressHUDAnimationTypeFlat;
  // The mask of the show on screen (a show's own mask type, else the default).
  unsigned long activeMaskType_ = SRQProgressHUDMaskTypeNone;
  ui::ViewPtr containerView_;
  cg::Size minimumSize_{0, 0};
  double ringThickness_ = 2;
  double ringRadius_ = 18;
  double ringNoTextRadius_ = 24;
  double cornerRadius_ = 14;
  ui::Font font_;
  ui::Color backgroundColor_ = ui::Color::clearColor();
  ui::Color foregroundColor_ = ui::Color::blackColor();
  ui::Color backgroundLayerColor_ = ui::Color::colorWithWhite(0, 0.4);
  cg::Size imageViewSize_{28, 28};
  ui::ImagePtr infoImage_, successImage_, errorImage_;
  ui::ViewPtr viewForExtension_;
  double minimumDismissTimeInterval_ = 5;
  double maximumDismissTimeInterval_ = std::numeric_limits<double>::max();
  cg::Point offsetFromCenter_{0, 0};
  double fadeInAnimationDuration_ = 0.15f;
  double fadeOutAnimationDuration_ = 0.15f;
  double maxSupportedWindowLevel_ = 0;  // the normal window level
  bool hapticsEnabled_ = false;

  ns::TimerPtr fadeOutTimer_;
  std::shared_ptr<ui::Control> controlView_;
  ui::ViewPtr backgroundView_;
  std::shared_ptr<SRQRadialGradientLayer> gradientLayer_;
  std::shared_ptr<ui::VisualEffectView> hudView_;
  std::shared_ptr<ui::VisualEffectView> hudVibrancyView_;
  std::shared_ptr<ui::Label> statusLabel_;
  std::shared_ptr<ui::ImageView> imageView_;
  ui::ViewPtr indefiniteAnimatedView_;
  std::shared_ptr<SRQProgressAnimatedView> ringView_;
  std::shared_ptr<SRQProgressAnimatedView> backgroundRingView_;
  double progress_ = -1;
  unsigned long activityCount_ = 0;
  bool observing_ = false;
};
