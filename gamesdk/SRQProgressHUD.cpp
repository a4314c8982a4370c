/*
 * Shows and hides one shared panel: a bezel with a spinner, progress ring or image, and a status
 * text. Setters act on the shared object at once, while show and dismiss calls queue blocks on the
 * main operation queue. A show sets the mask type, attaches the views, fills in the content, then
 * sizes, places and fades in the bezel; a dismissal fades it out and detaches it. The alpha of the
 * bezel's content view is the shared sign of visibility: 0 hidden, 1 shown. The part getters build
 * and restyle what they return, so calling one has side effects.
 */
#include "gamesdk/SRQProgressHUD.h"

#include <algorithm>
#include <cmath>

#include "gamesdk/SRQIndefiniteAnimatedView.h"
#include "gamesdk/SRQProgressAnimatedView.h"
#include "gamesdk/SRQRadialGradientLayer.h"
#include "gamesdk/SUtils.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/ProcessWide.h"
#include "platform/foundation/Utf16.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/AttributedString.h"
#include "platform/uikit/Control.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Keyboard.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/VisualEffectView.h"
#include "platform/uikit/Window.h"

namespace {

// 1 / 1.3 as the platform computes it, in single precision.
constexpr double kShrink = static_cast<double>(1.0f / 1.3f);

// The full-window control under the HUD: takes every touch and remembers where the last one went
// down, so that the touch-down action can tell whether it hit the bezel.
class HUDControl : public ui::Control {
 public:
  using ui::Control::Control;
  // The touch is stored before the base call because the base call sends the touch-down action,
  // and that action reads lastTouch.
  void touchesBegan(const ui::Touches& touches, const ui::Event* event) override {
    if (!touches.empty()) lastTouch = touches.front();
    ui::Control::touchesBegan(touches, event);
  }
  std::shared_ptr<ui::Touch> lastTouch;
};

// A record of the tilt effect of the bezel (motion is not simulated).
class MotionEffectGroup : public ns::Object {
 public:
  MotionEffectGroup(long x, long y) : xType(x), yType(y) {}
  std::string className() const override { return "UIMotionEffectGroup"; }
  long xType, yType;  // interpolating effects on "center.x" and "center.y", from -10 to +10
};

std::shared_ptr<ui::Window> keyWindow() {
  return ui::Application::sharedApplication()->keyWindow();
}

// With no key window the screen's bounds stand in, so the HUD can be created and sized before
// there is one.
cg::Rect keyWindowBounds() {
  auto key = keyWindow();
  return key ? key->bounds() : ui::Screen::mainScreen()->bounds();
}

ui::ImagePtr templateImage(const char* name) {
  auto image = SUtils::imageFromBundle(name);
  return image ? image->imageWithRenderingMode(ui::ImageRenderingMode::AlwaysTemplate) : nullptr;
}

}  // namespace

SRQProgressHUD::SRQProgressHUD(Private, cg::Rect frame) : ui::View(frame) {
  font_ = ui::Font::preferredFontForTextStyle(ui::FontTextStyle::Subheadline);
  infoImage_ = templateImage("info");
  successImage_ = templateImage("success");
  errorImage_ = templateImage("error");
}

// The lambda runs once, on the first call. Nothing reached from the constructor or setUp may call
// sharedView(), because re-entering the initialisation of a local static is undefined.
std::shared_ptr<SRQProgressHUD> SRQProgressHUD::sharedView() {
  static const auto& instance = ns::processWide<std::shared_ptr<SRQProgressHUD>>([] {
    auto hud = std::make_shared<SRQProgressHUD>(Private{}, keyWindowBounds());
    hud->setUp();
    return hud;
  }());
  return instance;
}

void SRQProgressHUD::setUp() {
  // With interaction off, touches over the HUD fall through to the control that hosts it.
  setUserInteractionEnabled(false);
  activityCount_ = 0;
  backgroundView()->setAlpha(0);
  // Alpha 0 marks the HUD as hidden, so the first show takes the full appearing path in
  // showStatus.
  hudView()->contentView()->setAlpha(0);
  setAccessibilityIdentifier("SRQProgressHUD");
}

// ---- configuration ----

void SRQProgressHUD::setDefaultStyle(long style) {
  auto hud = sharedView();
  hud->defaultStyle_ = style;
  // The custom style fades through the bezel's own alpha and so starts at 0; the blurred styles
  // fade through their effect and keep alpha 1.
  hud->hudView()->setAlpha(style == SRQProgressHUDStyleCustom ? 0 : 1);
}
void SRQProgressHUD::setDefaultMaskType(unsigned long maskType) {
  sharedView()->defaultMaskType_ = maskType;
}
void SRQProgressHUD::setDefaultAnimationType(unsigned long type) {
  sharedView()->defaultAnimationType_ = type;
}
void SRQProgressHUD::setContainerView(const ui::ViewPtr& view) {
  sharedView()->containerView_ = view;
}
void SRQProgressHUD::setMinimumSize(cg::Size size) { sharedView()->minimumSize_ = size; }
void SRQProgressHUD::setRingThickness(double thickness) {
  sharedView()->ringThickness_ = thickness;
}
void SRQProgressHUD::setRingRadius(double radius) { sharedView()->ringRadius_ = radius; }
void SRQProgressHUD::setRingNoTextRadius(double radius) {
  sharedView()->ringNoTextRadius_ = radius;
}
void SRQProgressHUD::setCornerRadius(double radius) { sharedView()->cornerRadius_ = radius; }
// Border settings go straight to the bezel's layer; ring, font and corner settings wait in fields
// until the part getters next run.
void SRQProgressHUD::setBorderColor(const ui::Color& color) {
  sharedView()->hudView()->layer()->borderColor = color;
}
void SRQProgressHUD::setBorderWidth(double width) {
  sharedView()->hudView()->layer()->borderWidth = width;
}
void SRQProgressHUD::setFont(const ui::Font& font) { sharedView()->font_ = font; }
// Switches to the custom style, because styleForeground ignores this colour under the light and
// dark ones. Choosing either of those later leaves the stored colour unused.
void SRQProgressHUD::setForegroundColor(const ui::Color& color) {
  sharedView()->foregroundColor_ = color;
  setDefaultStyle(SRQProgressHUDStyleCustom);
}
void SRQProgressHUD::setBackgroundColor(const ui::Color& color) {
  sharedView()->backgroundColor_ = color;
  setDefaultStyle(SRQProgressHUDStyleCustom);
}
void SRQProgressHUD::setBackgroundLayerColor(const ui::Color& color) {
  sharedView()->backgroundLayerColor_ = color;
}
void SRQProgressHUD::setImageViewSize(cg::Size size) { sharedView()->imageViewSize_ = size; }
void SRQProgressHUD::setInfoImage(const ui::ImagePtr& image) { sharedView()->infoImage_ = image; }
void SRQProgressHUD::setSuccessImage(const ui::ImagePtr& image) {
  sharedView()->successImage_ = image;
}
void SRQProgressHUD::setErrorImage(const ui::ImagePtr& image) { sharedView()->errorImage_ = image; }
void SRQProgressHUD::setViewForExtension(const ui::ViewPtr& view) {
  sharedView()->viewForExtension_ = view;
}
void SRQProgressHUD::setMinimumDismissTimeInterval(double seconds) {
  sharedView()->minimumDismissTimeInterval_ = seconds;
}
void SRQProgressHUD::setMaximumDismissTimeInterval(double seconds) {
  sharedView()->maximumDismissTimeInterval_ = seconds;
}
void SRQProgressHUD::setFadeInAnimationDuration(double seconds) {
  sharedView()->fadeInAnimationDuration_ = seconds;
}
void SRQProgressHUD::setFadeOutAnimationDuration(double seconds) {
  sharedView()->fadeOutAnimationDuration_ = seconds;
}
void SRQProgressHUD::setMaxSupportedWindowLevel(double level) {
  sharedView()->maxSupportedWindowLevel_ = level;
}
void SRQProgressHUD::setHapticsEnabled(bool enabled) { sharedView()->hapticsEnabled_ = enabled; }
void SRQProgressHUD::setOffsetFromCenter(cg::Point offset) {
  sharedView()->offsetFromCenter_ = offset;
}
void SRQProgressHUD::resetOffsetFromCenter() { setOffsetFromCenter(cg::PointZero); }
// Runs at once instead of being queued, and resizes the bezel without showing or moving it.
void SRQProgressHUD::setStatus(const std::string& status) {
  auto hud = sharedView();
  hud->statusLabel()->setText(status);
  hud->updateHUDFrame();
}

// ---- class entry points ----

void SRQProgressHUD::show() { showWithStatus(std::string()); }
void SRQProgressHUD::showWithMaskType(unsigned long maskType) {
  showProgress(-1, std::string(), maskType);
}
void SRQProgressHUD::showWithStatus(const std::string& status) { showProgress(-1, status); }
void SRQProgressHUD::showWithStatus(const std::string& status, unsigned long maskType) {
  showProgress(-1, status, maskType);
}
void SRQProgressHUD::showProgress(float progress) { showProgress(progress, std::string()); }
void SRQProgressHUD::showProgress(float progress, unsigned long maskType) {
  showProgress(progress, std::string(), maskType);
}
// std::nullopt means the default mask type, which is looked up when the queued block runs, not
// here.
void SRQProgressHUD::showProgress(float progress, const std::string& status) {
  sharedView()->queueShowProgress(progress, status, std::nullopt);
}
void SRQProgressHUD::showProgress(float progress, const std::string& status,
                                  unsigned long maskType) {
  sharedView()->queueShowProgress(progress, status, maskType);
}
void SRQProgressHUD::showInfoWithStatus(const std::string& status) {
  showImage(sharedView()->infoImage_, status);
}
void SRQProgressHUD::showInfoWithStatus(const std::string& status, unsigned long maskType) {
  showImage(sharedView()->infoImage_, status, maskType);
}
void SRQProgressHUD::showSuccessWithStatus(const std::string& status) {
  showImage(sharedView()->successImage_, status);
}
void SRQProgressHUD::showSuccessWithStatus(const std::string& status, unsigned long maskType) {
  showImage(sharedView()->successImage_, status, maskType);
}
void SRQProgressHUD::showErrorWithStatus(const std::string& status) {
  showImage(sharedView()->errorImage_, status);
}
void SRQProgressHUD::showErrorWithStatus(const std::string& status, unsigned long maskType) {
  showImage(sharedView()->errorImage_, status, maskType);
}
// The image and the display time are fixed at the time of the call; a later change to the stored
// images or the time limits does not affect a show already queued.
void SRQProgressHUD::showImage(const ui::ImagePtr& image, const std::string& status) {
  sharedView()->queueShowImage(image, status, displayDurationForString(status), std::nullopt);
}
void SRQProgressHUD::showImage(const ui::ImagePtr& image, const std::string& status,
                               unsigned long maskType) {
  sharedView()->queueShowImage(image, status, displayDurationForString(status), maskType);
}

void SRQProgressHUD::dismiss() { dismissWithDelay(0, nullptr); }
void SRQProgressHUD::dismissWithCompletion(Completion completion) {
  dismissWithDelay(0, std::move(completion));
}
void SRQProgressHUD::dismissWithDelay(double delay) { dismissWithDelay(delay, nullptr); }
void SRQProgressHUD::dismissWithDelay(double delay, Completion completion) {
  sharedView()->queueDismiss(delay, std::move(completion));
}

// Balances the shows that raised the count: after two spinner shows have run, the first call just
// lowers the count and the second dismisses. With the count already at 0 it dismisses too, and the
// count does not go negative.
void SRQProgressHUD::popActivity() {
  auto hud = sharedView();
  if (hud->activityCount_ > 0) --hud->activityCount_;
  if (hud->activityCount_ == 0) dismiss();
}

// Reads the content's alpha, not the bezel's, since the bezel stays at alpha 1 in the blurred
// styles even when hidden.
bool SRQProgressHUD::isVisible() { return sharedView()->hudView()->contentView()->alpha() > 0; }

// Half a second plus 0.06 s per UTF-16 unit: 20 units give 1.7 s. The result is raised to the
// minimum, then capped by the maximum, which wins if the two limits cross. A character outside the
// basic plane counts as two units.
double SRQProgressHUD::displayDurationForString(const std::string& text) {
  auto hud = sharedView();
  double t = 0.06 * static_cast<double>(ns::utf16::length(text)) + 0.5;
  return std::min(std::max(t, hud->minimumDismissTimeInterval_), hud->maximumDismissTimeInterval_);
}

// ---- queued work ----

void SRQProgressHUD::queueShowProgress(float progress, std::string status,
                                       std::optional<unsigned long> mask) {
  // The main queue keeps view work on the main thread. The weak pointer keeps a waiting block from
  // holding the HUD alive.
  std::weak_ptr<SRQProgressHUD> weak = std::static_pointer_cast<SRQProgressHUD>(shared_from_this());
  ns::OperationQueue::main()->addOperationWithBlock(
      [weak, progress, status = std::move(status), mask] {
        auto hud = weak.lock();
        if (!hud) return;
        // Set before running, because backgroundView() paints by this value and showStatus picks
        // the accessibility target by it.
        hud->activeMaskType_ = mask.value_or(hud->defaultMaskType_);
        hud->runShowProgress(progress, status);
      });
}

void SRQProgressHUD::queueShowImage(ui::ImagePtr image, std::string status, double duration,
                                    std::optional<unsigned long> mask) {
  std::weak_ptr<SRQProgressHUD> weak = std::static_pointer_cast<SRQProgressHUD>(shared_from_this());
  ns::OperationQueue::main()->addOperationWithBlock(
      [weak, image = std::move(image), status = std::move(status), duration, mask] {
        auto hud = weak.lock();
        if (!hud) return;
        hud->activeMaskType_ = mask.value_or(hud->defaultMaskType_);
        hud->runShowImage(image, status, duration);
      });
}

void SRQProgressHUD::queueDismiss(double delay, Completion completion) {
  std::weak_ptr<SRQProgressHUD> weak = std::static_pointer_cast<SRQProgressHUD>(shared_from_this());
  ns::OperationQueue::main()->addOperationWithBlock(
      [weak, delay, completion = std::move(completion)] {
        auto hud = weak.lock();
        if (!hud) {
          // With no HUD left there is nothing to fade, so the caller's completion runs right away.
          if (completion) completion();
          return;
        }
        hud->runDismiss(delay, completion);
      });
}

void SRQProgressHUD::runShowProgress(float progress, const std::string& status) {
  updateViewHierarchy();
  // A hidden image view is also what updateHUDFrame takes as the sign that a ring or spinner is
  // shown.
  imageView()->setHidden(true);
  imageView()->setImage(nullptr);
  // A held timer means an image was shown last, so counting starts afresh: spinner, image, spinner
  // leaves the count at 1, not 2. Clearing the timer on the next line also stops it from
  // dismissing this new show.
  if (fadeOutTimer_) activityCount_ = 0;
  setFadeOutTimer(nullptr);
  // The text goes in before the rings are fetched, since their getters choose the radius by
  // whether there is text.
  statusLabel()->setText(status);
  progress_ = progress;
  if (progress >= 0) {
    cancelIndefiniteAnimatedViewAnimation();
    auto content = hudVibrancyView()->contentView();
    if (!ringView()->superview()) content->addSubview(ringView());
    if (!backgroundRingView()->superview()) content->addSubview(backgroundRingView());
    // Without this the layer would animate to the new stroke end by itself; with actions off it
    // jumps there.
    ca::Transaction::begin();
    ca::Transaction::setDisableActions(true);
    ringView()->setStrokeEnd(progress);
    ca::Transaction::commit();
    // Progress 0 counts as the start of an activity, so showing 0, 0.4 and 1 raises the count
    // once.
    if (progress == 0) ++activityCount_;
  } else {
    cancelRingLayerAnimation();
    auto spinner = indefiniteAnimatedView();
    auto content = hudVibrancyView()->contentView();
    if (spinner->superview() == content)
      content->bringSubviewToFront(spinner);
    else
      content->addSubview(spinner);
    // The flat ring runs by its layer's animations, but the native indicator has to be started.
    if (auto native = std::dynamic_pointer_cast<ui::ActivityIndicatorView>(spinner))
      native->startAnimating();
    ++activityCount_;
  }
  showStatus(status);
}

void SRQProgressHUD::runShowImage(ui::ImagePtr image, const std::string& status, double duration) {
  updateViewHierarchy();
  // With -1, updateHUDFrame leaves the ring views alone.
  progress_ = -1;
  cancelRingLayerAnimation();
  cancelIndefiniteAnimatedViewAnimation();
  ui::Color tint = styleForeground();
  // Tint colours apply to template images, so an image in another mode is converted. A null image
  // passes through and leaves just the text.
  if (image && image->renderingMode() != ui::ImageRenderingMode::AlwaysTemplate)
    image = image->imageWithRenderingMode(ui::ImageRenderingMode::AlwaysTemplate);
  imageView()->setTintColor(tint);
  imageView()->setImage(image);
  imageView()->setHidden(false);
  statusLabel()->setText(status);
  showStatus(status);

  std::weak_ptr<SRQProgressHUD> weak = std::static_pointer_cast<SRQProgressHUD>(shared_from_this());
  // One-shot. It is created after showStatus, so the fade-in is part of the display time.
  auto timer = ns::Timer::timer(ns::fromSeconds(duration), false, [weak] {
    if (weak.lock()) SRQProgressHUD::dismiss();
  });
  // The common modes let the timer fire while the user is scrolling.
  timer->addToRunLoop(ns::RunLoop::main(), ns::RunLoopCommonModes);
  // Replaces and invalidates the timer of an earlier image, which would otherwise dismiss this one
  // too soon.
  setFadeOutTimer(timer);
}

void SRQProgressHUD::runDismiss(double delay, Completion completion) {
  // Posted before the delay, not when the fade begins, and without the HUD as its object.
  post(SRQProgressHUDWillDisappearNotification, false);
  activityCount_ = 0;
  std::weak_ptr<SRQProgressHUD> weak = std::static_pointer_cast<SRQProgressHUD>(shared_from_this());
  ns::dispatchMainAfter(ns::fromSeconds(delay), [weak, completion] {
    auto hud = weak.lock();
    if (!hud) return;
    auto animations = [hud] {
      auto bezel = hud->hudView();
      bezel->setTransform(cg::AffineTransformScale(bezel->transform(), kShrink, kShrink));
      // A blur does not render properly on a view with alpha below 1, so the blurred styles fade
      // by dropping the effect and the custom style by alpha.
      if (hud->defaultStyle_ != SRQProgressHUDStyleCustom) {
        bezel->setEffect(nullptr);
        hud->hudVibrancyView()->setEffect(nullptr);
      } else {
        bezel->setAlpha(0);
      }
      // Custom style included: the content fades with the bezel, so the HUD reads as hidden.
      bezel->contentView()->setAlpha(0);
      hud->backgroundView()->setAlpha(0);
    };
    // If this stops at the check, nothing is detached, the did-disappear notification is not sent
    // and completion is not called.
    auto done = [hud, completion](bool) {
      // A show that came in meanwhile made the content visible again: the HUD stays.
      if (hud->hudView()->contentView()->alpha() != 0) return;
      hud->controlView()->removeFromSuperview();
      hud->backgroundView()->removeFromSuperview();
      hud->hudView()->removeFromSuperview();
      // The cancel calls below fetch hudView(), which puts the bezel back under the HUD; it stays
      // off screen because the HUD and its control have been detached.
      hud->removeFromSuperview();
      hud->progress_ = -1;
      hud->cancelRingLayerAnimation();
      hud->cancelIndefiniteAnimatedViewAnimation();
      // Removing the observers and clearing the flag belong together: with the flag still set, the
      // next appearance would not register again.
      ns::NotificationCenter::defaultCenter()->removeObserver(hud.get());
      hud->observing_ = false;
      hud->post(SRQProgressHUDDidDisappearNotification, true);
      if (auto key = keyWindow())
        if (auto root = key->rootViewController()) root->setNeedsStatusBarAppearanceUpdate();
      if (completion) completion();
    };
    if (hud->fadeOutAnimationDuration_ > 0) {
      ui::View::animateWithDuration(hud->fadeOutAnimationDuration_, 0,
                                    ui::ViewAnimationOptionAllowUserInteraction |
                                        ui::ViewAnimationOptionBeginFromCurrentState,
                                    animations, done);
    } else {
      animations();
      done(true);
    }
  });
  setNeedsDisplay();
}

// ---- appearing ----

void SRQProgressHUD::showStatus(const std::string& status) {
  // Size comes first, then place. positionHUD also resets the bezel's transform, so it has to run
  // before the 1.3 scaling below.
  updateHUDFrame();
  positionHUD(nullptr);
  if (activeMaskType_ == SRQProgressHUDMaskTypeNone) {
    hudView()->setAccessibilityLabel(status);
  } else {
    setAccessibilityLabel(status);
  }
  // A show that arrives during a fade-out finds an alpha below 1 here and runs the whole
  // appearance again.
  auto content = hudView()->contentView();
  if (content->alpha() == 1) return;  // already visible: content and place only

  post(SRQProgressHUDWillAppearNotification, true);
  // Starts 1.3 times too large, so that the animation's factor of about 0.769 brings the bezel
  // back to its normal size.
  hudView()->setTransform(cg::AffineTransformScale(hudView()->transform(), 1.3, 1.3));

  auto self = std::static_pointer_cast<SRQProgressHUD>(shared_from_this());
  auto animations = [self] {
    auto bezel = self->hudView();
    bezel->setTransform(cg::AffineTransformScale(bezel->transform(), kShrink, kShrink));
    if (self->defaultStyle_ != SRQProgressHUDStyleCustom) {
      self->addBlur();
    } else {
      bezel->setAlpha(1);
    }
    // The custom style shows its content too: the label, image and spinner live inside it.
    bezel->contentView()->setAlpha(1);
    self->backgroundView()->setAlpha(1);
  };
  auto done = [self](bool) {
    // A dismissal that began meanwhile has taken the content to 0; then no observers are added and
    // did-appear is not sent.
    if (self->hudView()->contentView()->alpha() != 1) return;
    self->registerNotifications();
    self->post(SRQProgressHUDDidAppearNotification, true);
  };
  if (fadeInAnimationDuration_ > 0) {
    ui::View::animateWithDuration(fadeInAnimationDuration_, 0,
                                  ui::ViewAnimationOptionLayoutSubviews |
                                      ui::ViewAnimationOptionAllowUserInteraction |
                                      ui::ViewAnimationOptionBeginFromCurrentState,
                                  animations, done);
  } else {
    animations();
    done(true);
  }
  setNeedsDisplay();
}

void SRQProgressHUD::registerNotifications() {
  // Stops a second set of observers from being added when the HUD appears again before it was
  // removed.
  if (observing_) return;
  observing_ = true;
  std::weak_ptr<SRQProgressHUD> weak = std::static_pointer_cast<SRQProgressHUD>(shared_from_this());
  for (const char* name :
       {ui::ApplicationDidChangeStatusBarOrientationNotification, ui::KeyboardWillHideNotification,
        ui::KeyboardDidHideNotification, ui::KeyboardWillShowNotification,
        ui::KeyboardDidShowNotification, ui::ApplicationDidBecomeActiveNotification}) {
    // The observers are keyed by this address, and runDismiss removes them by the same one.
    ns::NotificationCenter::defaultCenter()->addObserver(static_cast<const void*>(this),
                                                         std::string(name), nullptr,
                                                         [weak](const ns::Notification& n) {
                                                           if (auto hud = weak.lock())
                                                             hud->positionHUD(&n);
                                                         });
  }
}

void SRQProgressHUD::post(const char* name, bool withObject) {
  ns::Value userInfo;
  const std::string& text = statusLabel()->text();
  if (!text.empty()) userInfo = ns::Dictionary{{SRQProgressHUDStatusUserInfoKey, text}};
  ns::NotificationCenter::defaultCenter()->post(name, withObject ? shared_from_this() : nullptr,
                                                userInfo);
}

// ---- layout ----

void SRQProgressHUD::updateViewHierarchy() {
  auto control = controlView();
  // The container is looked at while the control has no parent, so a new container takes effect
  // after the HUD has been dismissed. With neither a container nor a suitable window, the control
  // stays detached and nothing is seen.
  if (auto parent = control->superview()) {
    parent->bringSubviewToFront(control);
  } else if (containerView_) {
    containerView_->addSubview(control);
  } else if (auto window = frontWindow()) {
    window->addSubview(control);
  }
  if (!superview()) control->addSubview(self());
}

bool SRQProgressHUD::hasStatus() { return !statusLabel()->text().empty(); }

// Stacks content over text with 12 points of margin and 8 between them. Text of 100 x 20 under a
// 48-point ring gives 12 + 100 + 12 = 124 wide and 12 + 20 + 48 + 12 + 8 = 100 high, before the
// minimum size is applied.
void SRQProgressHUD::updateHUDFrame() {
  auto image = imageView();
  auto spinner = indefiniteAnimatedView();
  auto label = statusLabel();
  bool imageUsed = image->image() && !image->isHidden();
  // Neither flag is set when the image view is showing but has no image; then the text stands
  // alone.
  bool progressUsed = image->isHidden();
  bool text = hasStatus();

  cg::Rect labelRect = cg::RectZero;
  double labelWidth = 0, labelHeight = 0;
  if (text) {
    labelRect =
        ui::boundingRectWithSize(label->text(), cg::SizeMake(200, 300),
                                 ui::TextAttributes{{ui::FontAttributeName, label->font()}});
    // Casting to float first drops a tiny excess, so 100.00000001 becomes 100 and not 101.
    labelWidth = std::ceil(static_cast<float>(labelRect.size.width));
    labelHeight = std::ceil(static_cast<float>(labelRect.size.height));
  }
  double contentWidth = 0, contentHeight = 0;
  if (imageUsed || progressUsed) {
    // The spinner's frame stands for the progress ring too; in the flat style both take the same
    // radius and thickness.
    cg::Rect content = imageUsed ? image->frame() : spinner->frame();
    contentWidth = content.size.width;
    contentHeight = content.size.height;
  }
  double hudWidth = 12 + std::max(labelWidth, contentWidth) + 12;
  double hudHeight = 12 + labelHeight + contentHeight + 12;
  if (text && (imageUsed || progressUsed)) hudHeight += 8;

  auto bezel = hudView();
  // Bounds are set, not the frame, because a frame is not reliable while a scaling transform is in
  // force.
  bezel->setBounds(cg::RectMake(0, 0, std::max(minimumSize_.width, hudWidth),
                                std::max(minimumSize_.height, hudHeight)));
  hudVibrancyView()->setBounds(bezel->bounds());

  ca::Transaction::begin();
  ca::Transaction::setDisableActions(true);
  cg::Rect b = bezel->bounds();
  // With a minimum height of 150, content 48 and label 20, the top gap is (150 - 48 - 8 - 20) / 2
  // = 37 and the centre 37 + 24 = 61. With no minimum the gap would be negative, so 12 is used and
  // the centre is 36.
  double centerY =
      text ? std::max(12.0, (minimumSize_.height - contentHeight - 8 - labelHeight) / 2) +
                 contentHeight / 2
           : cg::RectGetMidY(b);
  cg::Point center = cg::PointMake(cg::RectGetMidX(b), centerY);
  spinner->setCenter(center);
  if (progress_ != -1) {
    ringView()->setCenter(center);
    backgroundRingView()->setCenter(center);
  }
  image->setCenter(center);

  // Worked out after the setCenter calls above, because the label hangs below the frame just
  // moved: content ending at 60 and a label 20 high give 60 + 8 + 10 = 78.
  double labelCenterY =
      (imageUsed || progressUsed)
          ? cg::RectGetMaxY(imageUsed ? image->frame() : spinner->frame()) + 8 + labelHeight / 2
          : cg::RectGetMidY(b);
  label->setFrame(labelRect);
  label->setCenter(cg::PointMake(cg::RectGetMidX(b), labelCenterY));
  label->setHidden(!text);
  ca::Transaction::commit();
}

// Null means a plain show: the current keyboard height is used and the bezel jumps into place.
// With a notification the height comes from it and the move is animated.
void SRQProgressHUD::positionHUD(const ns::Notification* notification) {
  auto app = ui::Application::sharedApplication();
  setFrame(keyWindowBounds());
  long orientation = static_cast<long>(app->statusBarOrientation());

  double keyboardHeight = 0;
  double animationDuration = 0;
  if (notification) {
    const ns::Value& info = notification->userInfo;
    auto rect = info.objectForKey(ui::KeyboardFrameBeginUserInfoKey).asObject<ui::RectValue>();
    animationDuration = info.objectForKey(ui::KeyboardAnimationDurationUserInfoKey).doubleValue();
    // The two hide notifications leave the height at 0, so the bezel returns to its place for the
    // full height.
    if (notification->name == ui::KeyboardWillShowNotification ||
        notification->name == ui::KeyboardDidShowNotification)
      keyboardHeight = rect ? rect->rect.size.height : 0;
  } else {
    keyboardHeight = visibleKeyboardHeight();
  }

  cg::Rect available = bounds();
  double statusBarHeight = app->statusBarHeight();
  updateMotionEffectForOrientation(orientation);

  double activeHeight = available.size.height;
  // With 800 points of height, a 20-point status bar and a 300-point keyboard, 800 + 40 - 300 =
  // 540 puts the centre at 243; without a keyboard it is at 360.
  if (keyboardHeight > 0) activeHeight += statusBarHeight * 2;
  activeHeight -= keyboardHeight;
  cg::Point target = cg::PointMake(cg::RectGetMidX(available),
                                   std::floor(static_cast<float>(activeHeight * 0.45)));

  if (notification) {
    auto self = std::static_pointer_cast<SRQProgressHUD>(shared_from_this());
    ui::View::animateWithDuration(
        animationDuration, 0,
        ui::ViewAnimationOptionAllowUserInteraction | ui::ViewAnimationOptionBeginFromCurrentState,
        [self, target] {
          self->moveToPoint(target, 0);
          self->hudView()->setNeedsDisplay();
        },
        nullptr);
  } else {
    moveToPoint(target, 0);
  }
}

void SRQProgressHUD::moveToPoint(cg::Point point, double angle) {
  auto bezel = hudView();
  // A fresh rotation replaces the whole transform, wiping the scale a dismissal left behind. The
  // next appearance relies on this.
  bezel->setTransform(cg::AffineTransformMakeRotation(angle));
  // A container's centre overrides the computed point, so the keyboard then has no effect on the
  // place; the offset is added either way.
  cg::Point base = containerView_ ? containerView_->center() : point;
  bezel->setCenter(cg::PointMake(base.x + offsetFromCenter_.x, base.y + offsetFromCenter_.y));
}

void SRQProgressHUD::updateMotionEffectForOrientation(long orientation) {
  bool portrait = orientation == 1 || orientation == 2;
  auto bezel = hudView();
  // Walks a copy, because removing an effect changes the bezel's own list.
  for (auto effect : std::vector<std::shared_ptr<ns::Object>>(bezel->motionEffects()))
    bezel->removeMotionEffect(effect);
  bezel->addMotionEffect(std::make_shared<MotionEffectGroup>(portrait ? 0 : 1, portrait ? 1 : 0));
}

void SRQProgressHUD::addBlur() {
  auto blur = ui::BlurEffect::effectWithStyle(defaultStyle_ == SRQProgressHUDStyleDark
                                                  ? ui::BlurEffectStyle::Dark
                                                  : ui::BlurEffectStyle::ExtraLight);
  hudView()->setEffect(blur);
  // The vibrancy effect has to be made from the same blur it lies on.
  hudVibrancyView()->setEffect(ui::VibrancyEffect::effectForBlurEffect(blur));
}

void SRQProgressHUD::cancelRingLayerAnimation() {
  ca::Transaction::begin();
  ca::Transaction::setDisableActions(true);
  hudView()->layer()->removeAllAnimations();
  // The stroke goes back to 0 with actions off, so the next ring starts empty and does not visibly
  // run backwards.
  ringView()->setStrokeEnd(0);
  ca::Transaction::commit();
  ringView()->removeFromSuperview();
  backgroundRingView()->removeFromSuperview();
}

void SRQProgressHUD::cancelIndefiniteAnimatedViewAnimation() {
  auto spinner = indefiniteAnimatedView();
  if (auto native = std::dynamic_pointer_cast<ui::ActivityIndicatorView>(spinner))
    native->stopAnimating();
  // Taking the flat ring out of its superview also frees its layer and animations.
  spinner->removeFromSuperview();
}

std::shared_ptr<ui::Window> SRQProgressHUD::frontWindow() const {
  auto windows = ui::Application::sharedApplication()->windows();
  // Walks from the front-most window back and takes the first that is visible, within the level
  // range and key; null if there is none.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    const auto& window = *it;
    if (!window->isHidden() && window->alpha() > 0 &&
        window->windowLevel() >= ui::WindowLevelNormal &&
        window->windowLevel() <= maxSupportedWindowLevel_ && window->isKeyWindow())
      return window;
  }
  return nullptr;
}

double SRQProgressHUD::visibleKeyboardHeight() const {
  // The system keyboard is not a window here: its own height stands for its host view's.
  return ui::Keyboard::isVisible() ? ui::Keyboard::frame().size.height : 0;
}

void SRQProgressHUD::setFadeOutTimer(ns::TimerPtr timer) {
  // Invalidated before being replaced, so an old timer cannot fire later; passing null just clears
  // it.
  if (fadeOutTimer_) fadeOutTimer_->invalidate();
  fadeOutTimer_ = std::move(timer);
}

ui::Color SRQProgressHUD::styleForeground() const {
  switch (defaultStyle_) {
    case SRQProgressHUDStyleLight:
      return ui::Color::blackColor();
    case SRQProgressHUDStyleDark:
      return ui::Color::whiteColor();
    default:
      return foregroundColor_;
  }
}

ui::Color SRQProgressHUD::styleBezelColor() const {
  return defaultStyle_ == SRQProgressHUDStyleCustom ? backgroundColor_ : ui::Color::clearColor();
}

void SRQProgressHUD::controlViewDidReceiveTouchEvent(cg::Point locationInHUD) {
  post(SRQProgressHUDDidReceiveTouchEventNotification, true);
  // The bezel is a direct subview of the HUD, so its frame and the point share one coordinate
  // system.
  if (cg::RectContainsPoint(hudView()->frame(), locationInHUD))
    post(SRQProgressHUDDidTouchDownInsideNotification, true);
}

// ---- parts ----

std::shared_ptr<ui::Control> SRQProgressHUD::controlView() {
  if (!controlView_) {
    auto control = ui::make<HUDControl>();
    control->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth |
                                 ui::ViewAutoresizingFlexibleHeight);
    control->setBackgroundColor(ui::Color::clearColor());
    control->setUserInteractionEnabled(true);
    // The HUD owns the control and the control holds this action, so a strong pointer here would
    // form a cycle.
    std::weak_ptr<SRQProgressHUD> weak =
        std::static_pointer_cast<SRQProgressHUD>(shared_from_this());
    control->addTarget(
        shared_from_this(),
        [weak](ui::Control& sender) {
          auto hud = weak.lock();
          auto touch = static_cast<HUDControl&>(sender).lastTouch;
          if (hud && touch) hud->controlViewDidReceiveTouchEvent(touch->locationInView(hud));
        },
        ui::ControlEventTouchDown);
    controlView_ = control;
  }
  controlView_->setFrame(keyWindowBounds());
  return controlView_;
}

ui::ViewPtr SRQProgressHUD::backgroundView() {
  if (!backgroundView_) {
    backgroundView_ = ui::make<ui::View>();
    backgroundView_->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth |
                                         ui::ViewAutoresizingFlexibleHeight);
  }
  if (!backgroundView_->superview()) {
    // The shade must lie under the bezel; index 0 does that when the bezel is not attached yet.
    if (hudView_ && hudView_->superview().get() == this)
      insertSubviewBelowSubview(backgroundView_, hudView_);
    else
      insertSubview(backgroundView_, 0);
  }
  if (activeMaskType_ == SRQProgressHUDMaskTypeGradient) {
    if (!gradientLayer_) gradientLayer_ = SRQRadialGradientLayer::layer();
    if (!gradientLayer_->superlayer()) backgroundView_->layer()->insertSublayer(gradientLayer_, 0);
    backgroundView_->setBackgroundColor(ui::Color::clearColor());
  } else {
    // A gradient left from an earlier show is taken off when the mask type changes; the layer
    // object is kept for reuse.
    if (gradientLayer_ && gradientLayer_->superlayer()) gradientLayer_->removeFromSuperlayer();
    switch (activeMaskType_) {
      case SRQProgressHUDMaskTypeBlack:
        backgroundView_->setBackgroundColor(ui::Color::colorWithWhite(0, 0.4));
        break;
      case SRQProgressHUDMaskTypeCustom:
        backgroundView_->setBackgroundColor(backgroundLayerColor_);
        break;
      default:
        backgroundView_->setBackgroundColor(ui::Color::clearColor());
        break;
    }
  }
  backgroundView_->setFrame(bounds());
  if (gradientLayer_) {
    gradientLayer_->setFrame(bounds());
    // Centred on the area left above the keyboard: 800 points of height with a 300-point keyboard
    // give 250.
    gradientLayer_->setGradientCenter(
        cg::PointMake(center().x, (bounds().size.height - visibleKeyboardHeight()) / 2));
    gradientLayer_->setNeedsDisplay();
  }
  return backgroundView_;
}

std::shared_ptr<ui::VisualEffectView> SRQProgressHUD::hudView() {
  if (!hudView_) {
    hudView_ = ui::make<ui::VisualEffectView>();
    hudView_->layer()->masksToBounds = true;
    hudView_->setAutoresizingMask(
        ui::ViewAutoresizingFlexibleLeftMargin | ui::ViewAutoresizingFlexibleRightMargin |
        ui::ViewAutoresizingFlexibleTopMargin | ui::ViewAutoresizingFlexibleBottomMargin);
  }
  if (!hudView_->superview()) addSubview(hudView_);
  // Radius and colour are set again on each access, so a new setting or style shows at the next
  // use.
  hudView_->layer()->cornerRadius = cornerRadius_;
  hudView_->setBackgroundColor(styleBezelColor());
  return hudView_;
}

std::shared_ptr<ui::VisualEffectView> SRQProgressHUD::hudVibrancyView() {
  if (!hudVibrancyView_) {
    hudVibrancyView_ = ui::make<ui::VisualEffectView>();
    hudVibrancyView_->setAutoresizingMask(
        ui::ViewAutoresizingFlexibleLeftMargin | ui::ViewAutoresizingFlexibleRightMargin |
        ui::ViewAutoresizingFlexibleTopMargin | ui::ViewAutoresizingFlexibleBottomMargin);
  }
  if (!hudVibrancyView_->superview()) hudView()->contentView()->addSubview(hudVibrancyView_);
  return hudVibrancyView_;
}

std::shared_ptr<ui::Label> SRQProgressHUD::statusLabel() {
  if (!statusLabel_) {
    statusLabel_ = ui::make<ui::Label>(cg::RectZero);
    statusLabel_->setBackgroundColor(ui::Color::clearColor());
    statusLabel_->setAdjustsFontSizeToFitWidth(true);
    statusLabel_->setTextAlignment(ui::TextAlignment::Center);
    statusLabel_->setNumberOfLines(0);
  }
  if (!statusLabel_->superview()) hudVibrancyView()->contentView()->addSubview(statusLabel_);
  statusLabel_->setTextColor(styleForeground());
  statusLabel_->setFont(font_);
  return statusLabel_;
}

std::shared_ptr<ui::ImageView> SRQProgressHUD::imageView() {
  // A new size setting discards the view. The replacement has no image, so a caller must set the
  // image after fetching it.
  if (imageView_ && !cg::SizeEqualToSize(imageView_->bounds().size, imageViewSize_)) {
    imageView_->removeFromSuperview();
    imageView_.reset();
  }
  if (!imageView_)
    imageView_ =
        ui::make<ui::ImageView>(cg::RectMake(0, 0, imageViewSize_.width, imageViewSize_.height));
  if (!imageView_->superview()) hudVibrancyView()->contentView()->addSubview(imageView_);
  return imageView_;
}

ui::ViewPtr SRQProgressHUD::indefiniteAnimatedView() {
  double radius = hasStatus() ? ringRadius_ : ringNoTextRadius_;
  // Changing the animation type makes the cached view the wrong kind; it is thrown away and the
  // other kind is built.
  if (defaultAnimationType_ == SRQProgressHUDAnimationTypeFlat) {
    if (indefiniteAnimatedView_ &&
        !std::dynamic_pointer_cast<SRQIndefiniteAnimatedView>(indefiniteAnimatedView_)) {
      indefiniteAnimatedView_->removeFromSuperview();
      indefiniteAnimatedView_.reset();
    }
    if (!indefiniteAnimatedView_)
      indefiniteAnimatedView_ = ui::make<SRQIndefiniteAnimatedView>(cg::RectZero);
    auto ring = std::static_pointer_cast<SRQIndefiniteAnimatedView>(indefiniteAnimatedView_);
    ring->setStrokeColor(styleForeground());
    ring->setStrokeThickness(ringThickness_);
    // Set last, since a new radius rebuilds the layer from the thickness and colour stored just
    // before.
    ring->setRadius(radius);
  } else {
    if (indefiniteAnimatedView_ &&
        !std::dynamic_pointer_cast<ui::ActivityIndicatorView>(indefiniteAnimatedView_)) {
      indefiniteAnimatedView_->removeFromSuperview();
      indefiniteAnimatedView_.reset();
    }
    if (!indefiniteAnimatedView_)
      indefiniteAnimatedView_ =
          ui::make<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::WhiteLarge);
    std::static_pointer_cast<ui::ActivityIndicatorView>(indefiniteAnimatedView_)
        ->setColor(styleForeground());
  }
  // Gives the view its real size, which updateHUDFrame uses as the content size.
  indefiniteAnimatedView_->sizeToFit();
  return indefiniteAnimatedView_;
}

std::shared_ptr<SRQProgressAnimatedView> SRQProgressHUD::ringView() {
  // Unlike the bezel or the label, the ring is not attached here; runShowProgress adds it, so it
  // can be updated while off screen.
  if (!ringView_) ringView_ = ui::make<SRQProgressAnimatedView>(cg::RectZero);
  ringView_->setStrokeColor(styleForeground());
  ringView_->setStrokeThickness(ringThickness_);
  ringView_->setRadius(hasStatus() ? ringRadius_ : ringNoTextRadius_);
  return ringView_;
}

std::shared_ptr<SRQProgressAnimatedView> SRQProgressHUD::backgroundRingView() {
  if (!backgroundRingView_) {
    backgroundRingView_ = ui::make<SRQProgressAnimatedView>(cg::RectZero);
    // Once is enough: the fraction is kept in the view and applied again when setRadius rebuilds
    // the layer.
    backgroundRingView_->setStrokeEnd(1);
  }
  backgroundRingView_->setStrokeColor(styleForeground().colorWithAlphaComponent(0.1f));
  backgroundRingView_->setStrokeThickness(ringThickness_);
  backgroundRingView_->setRadius(hasStatus() ? ringRadius_ : ringNoTextRadius_);
  return backgroundRingView_;
}
