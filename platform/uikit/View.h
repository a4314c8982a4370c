// The headless view: a node of the view tree with geometry (frame, bounds, centre, transform),
// visibility, hierarchy, hit-testing, layout and display passes, autoresizing, gesture recognisers
// and a layer of stored appearance. Nothing is drawn; `drawRect` runs in the display pass so
// subclasses that change state on their first draw behave as on the device.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <map>

#include "platform/graphics/Geometry.h"
#include "platform/uikit/Color.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/LayoutConstraint.h"
#include "platform/uikit/Responder.h"

namespace ui {

class GestureRecognizer;
class ViewController;
class Window;

enum AutoresizingMask : unsigned {
  ViewAutoresizingNone = 0,
  ViewAutoresizingFlexibleLeftMargin = 1 << 0,
  ViewAutoresizingFlexibleWidth = 1 << 1,
  ViewAutoresizingFlexibleRightMargin = 1 << 2,
  ViewAutoresizingFlexibleTopMargin = 1 << 3,
  ViewAutoresizingFlexibleHeight = 1 << 4,
  ViewAutoresizingFlexibleBottomMargin = 1 << 5,
};

enum class ViewContentMode { ScaleToFill, ScaleAspectFit, ScaleAspectFill, Redraw, Center, Top, Bottom, Left, Right,
                             TopLeft, TopRight, BottomLeft, BottomRight };

// Options of block animations (the platform's bit values); stored, curves are not modelled.
enum AnimationOptions : unsigned {
  ViewAnimationOptionLayoutSubviews = 1 << 0,
  ViewAnimationOptionAllowUserInteraction = 1 << 1,
  ViewAnimationOptionBeginFromCurrentState = 1 << 2,
  ViewAnimationOptionRepeat = 1 << 3,
  ViewAnimationOptionAutoreverse = 1 << 4,
  ViewAnimationOptionCurveEaseInOut = 0 << 16,
  ViewAnimationOptionCurveEaseIn = 1 << 16,
  ViewAnimationOptionCurveEaseOut = 2 << 16,
  ViewAnimationOptionCurveLinear = 3 << 16,
  ViewAnimationOptionTransitionCrossDissolve = 5 << 20,
};

class View : public Responder {
 public:
  using Ptr = std::shared_ptr<View>;

  View() : View(cg::RectZero) {}
  explicit View(cg::Rect frame);
  ~View() override;
  std::string className() const override { return "UIView"; }
  Ptr self() { return std::static_pointer_cast<View>(shared_from_this()); }

  // Geometry. frame is derived from centre, bounds size and transform.
  cg::Rect frame() const;
  virtual void setFrame(cg::Rect frame);
  cg::Rect bounds() const { return bounds_; }
  virtual void setBounds(cg::Rect bounds);
  cg::Point center() const { return center_; }
  void setCenter(cg::Point center);
  cg::AffineTransform transform() const { return transform_; }
  void setTransform(const cg::AffineTransform& t);

  // Visibility and interaction.
  double alpha() const { return alpha_; }
  void setAlpha(double alpha);
  // The alpha on show now: while a block animation takes the alpha to a new value, the value on
  // the way (drawing and layout checks read this; the model value is `alpha`).
  double presentationAlpha() const;
  bool isHidden() const { return hidden_; }
  virtual void setHidden(bool hidden);
  bool isOpaque() const { return opaque_; }
  void setOpaque(bool o) { opaque_ = o; }
  bool clipsToBounds() const { return layer_->masksToBounds; }
  void setClipsToBounds(bool c) { layer_->masksToBounds = c; }
  const std::optional<Color>& backgroundColor() const { return backgroundColor_; }
  virtual void setBackgroundColor(std::optional<Color> color);
  const std::optional<Color>& tintColor() const { return tintColor_; }
  void setTintColor(std::optional<Color> c) { tintColor_ = std::move(c); }
  bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
  void setUserInteractionEnabled(bool e) { userInteractionEnabled_ = e; }
  bool isMultipleTouchEnabled() const { return multipleTouch_; }
  void setMultipleTouchEnabled(bool e) { multipleTouch_ = e; }
  bool isExclusiveTouch() const { return exclusiveTouch_; }
  void setExclusiveTouch(bool e) { exclusiveTouch_ = e; }
  ViewContentMode contentMode() const { return contentMode_; }
  void setContentMode(ViewContentMode m) { contentMode_ = m; }
  long tag() const { return tag_; }
  void setTag(long tag) { tag_ = tag; }
  const std::string& accessibilityIdentifier() const { return accessibilityIdentifier_; }
  void setAccessibilityIdentifier(std::string id) { accessibilityIdentifier_ = std::move(id); }
  const std::string& accessibilityLabel() const { return accessibilityLabel_; }
  void setAccessibilityLabel(std::string l) { accessibilityLabel_ = std::move(l); }
  bool translatesAutoresizingMaskIntoConstraints() const { return translatesMask_; }
  void setTranslatesAutoresizingMaskIntoConstraints(bool t) { translatesMask_ = t; }

  // Hierarchy.
  const std::vector<Ptr>& subviews() const { return subviews_; }
  Ptr superview() const { return superview_.lock(); }
  std::shared_ptr<Window> window() const;
  void addSubview(const Ptr& view);
  void insertSubview(const Ptr& view, std::size_t index);
  void insertSubviewBelowSubview(const Ptr& view, const Ptr& sibling);
  void insertSubviewAboveSubview(const Ptr& view, const Ptr& sibling);
  void bringSubviewToFront(const Ptr& view);
  void sendSubviewToBack(const Ptr& view);
  void exchangeSubviewAtIndex(std::size_t a, std::size_t b);
  void removeFromSuperview();
  bool isDescendantOfView(const View* view) const;
  // Depth first, the receiver included.
  Ptr viewWithTag(long tag);

  // Hooks around hierarchy changes.
  virtual void willMoveToSuperview(const Ptr& newSuperview) { (void)newSuperview; }
  virtual void didMoveToSuperview() {}
  virtual void willMoveToWindow(const std::shared_ptr<Window>& newWindow) { (void)newWindow; }
  virtual void didMoveToWindow() {}
  virtual void didAddSubview(const Ptr& subview) { (void)subview; }
  virtual void willRemoveSubview(const Ptr& subview) { (void)subview; }

  // Layout: passes run at the end of each loop turn over views that asked for it.
  virtual void layoutSubviews();
  void setNeedsLayout();
  void layoutIfNeeded();
  bool needsLayout() const { return needsLayout_; }
  unsigned autoresizingMask() const { return autoresizingMask_; }
  void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
  bool autoresizesSubviews() const { return autoresizesSubviews_; }
  void setAutoresizesSubviews(bool a) { autoresizesSubviews_ = a; }
  virtual cg::Size sizeThatFits(cg::Size size) const;
  void sizeToFit();
  // No intrinsic metric in a dimension is -1.
  static constexpr double NoIntrinsicMetric = -1;
  virtual cg::Size intrinsicContentSize() const { return {NoIntrinsicMetric, NoIntrinsicMetric}; }
  virtual cg::EdgeInsets safeAreaInsets() const;

  // Display: drawRect runs in the display pass for views in a window that asked for it.
  void setNeedsDisplay();
  bool needsDisplay() const { return needsDisplay_; }
  virtual void drawRect(cg::Rect rect) { (void)rect; }
  int drawCount() const { return drawCount_; }

  // Coordinates; a null view means the window.
  cg::Point convertPointToView(cg::Point p, const Ptr& view) const;
  cg::Point convertPointFromView(cg::Point p, const Ptr& view) const;
  cg::Rect convertRectToView(cg::Rect r, const Ptr& view) const;
  cg::Rect convertRectFromView(cg::Rect r, const Ptr& view) const;

  // Hit-testing: hidden views, views with alpha < 0.01 and views with interaction off are skipped;
  // subviews are tried front to back.
  virtual bool pointInside(cg::Point p, const Event* event) const;
  virtual Ptr hitTest(cg::Point p, const Event* event);

  // Responder chain: a controller's root view hands on to its controller, others to the superview.
  std::shared_ptr<Responder> nextResponder() const override;
  // Resigns the first responder if it is this view or inside it.
  bool endEditing(bool force);

  // Gesture recognisers.
  void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
  void removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
  const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return recognizers_; }
  // Whether a recogniser that would take this view's touch may begin (controls refuse taps of
  // recognisers on their ancestors).
  virtual bool gestureRecognizerShouldBegin(const GestureRecognizer& recognizer) const;

  // The layer of stored appearance (corner radius, border, shadow, mask).
  const std::shared_ptr<ca::Layer>& layer() const { return layer_; }

  // Constraints are kept as records (no solver); adding activates them.
  void addConstraint(const LayoutConstraintPtr& c);
  void addConstraints(const std::vector<LayoutConstraintPtr>& cs);
  void removeConstraint(const LayoutConstraintPtr& c);
  void removeConstraints(const std::vector<LayoutConstraintPtr>& cs);
  const std::vector<LayoutConstraintPtr>& constraints() const { return constraints_; }
  void setNeedsUpdateConstraints() { needsUpdateConstraints_ = true; }
  bool needsUpdateConstraints() const { return needsUpdateConstraints_; }
  virtual void updateConstraints() { needsUpdateConstraints_ = false; }
  void updateConstraintsIfNeeded() {
    if (needsUpdateConstraints_) updateConstraints();
  }

  // State that categories attach to a view (associated objects): held strongly, or weakly when
  // `retain` is false. A null object removes the key.
  void setAssociatedObject(const std::string& key, const std::shared_ptr<ns::Object>& object, bool retain = true);
  std::shared_ptr<ns::Object> associatedObject(const std::string& key) const;

  // Motion effects are kept as a list.
  void addMotionEffect(const std::shared_ptr<ns::Object>& effect) { motionEffects_.push_back(effect); }
  void removeMotionEffect(const std::shared_ptr<ns::Object>& effect);
  const std::vector<std::shared_ptr<ns::Object>>& motionEffects() const { return motionEffects_; }

  // Block animations: the block's changes take effect at once; the completion runs with YES when
  // the clock passes delay + duration, or with NO (in a later turn) when the animated layers'
  // animations are removed first.
  using Completion = std::function<void(bool finished)>;
  static void animateWithDuration(double duration, const std::function<void()>& animations);
  static void animateWithDuration(double duration, const std::function<void()>& animations, Completion completion);
  static void animateWithDuration(double duration, double delay, unsigned options,
                                  const std::function<void()>& animations, Completion completion);
  static void animateWithDuration(double duration, double delay, double springDamping, double springVelocity,
                                  unsigned options, const std::function<void()>& animations, Completion completion);
  static void transitionWithView(const Ptr& view, double duration, unsigned options,
                                 const std::function<void()>& animations, Completion completion);
  static void performWithoutAnimation(const std::function<void()>& actions);
  static bool areAnimationsEnabled();
  static void setAnimationsEnabled(bool enabled);

  // The controller whose root view this is (set by the controller).
  std::shared_ptr<ViewController> viewController() const { return controller_.lock(); }
  void setViewController(const std::shared_ptr<ViewController>& c) { controller_ = c; }

  // Interface-file hook: runs once after a builder made the view.
  virtual void awakeFromNib() {}
  bool hasAwokenFromNib() const { return awoken_; }
  void markAwokenFromNib() { awoken_ = true; }

  // Internal to the layout pass.
  void layoutSubtreeIfNeeded();
  void displaySubtreeIfNeeded();

 protected:
  // Autoresizing of subviews after this view's bounds size changed.
  virtual void resizeSubviewsWithOldSize(cg::Size oldSize);

 private:
  void attach(const Ptr& view, std::size_t index);
  void detachFromSuperview(bool notify);
  void notifyWindowChange(const std::shared_ptr<Window>& oldWindow, const std::shared_ptr<Window>& newWindow,
                          bool before);
  void noteAnimatable();

  cg::Rect bounds_;
  cg::Point center_;
  cg::AffineTransform transform_;
  double alpha_ = 1;
  bool hidden_ = false;
  bool opaque_ = true;
  std::optional<Color> backgroundColor_;
  std::optional<Color> tintColor_;
  bool userInteractionEnabled_ = true;
  bool multipleTouch_ = false;
  bool exclusiveTouch_ = false;
  ViewContentMode contentMode_ = ViewContentMode::ScaleToFill;
  long tag_ = 0;
  std::string accessibilityIdentifier_;
  std::string accessibilityLabel_;
  bool translatesMask_ = true;
  std::vector<Ptr> subviews_;
  std::weak_ptr<View> superview_;
  bool needsLayout_ = true;
  bool needsDisplay_ = true;
  int drawCount_ = 0;
  unsigned autoresizingMask_ = ViewAutoresizingNone;
  bool autoresizesSubviews_ = true;
  std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
  std::shared_ptr<ca::Layer> layer_;
  std::vector<std::shared_ptr<ns::Object>> motionEffects_;
  std::weak_ptr<ViewController> controller_;
  bool awoken_ = false;
  std::vector<LayoutConstraintPtr> constraints_;
  bool needsUpdateConstraints_ = false;
  struct Associated {
    std::shared_ptr<ns::Object> strong;
    std::weak_ptr<ns::Object> weak;
  };
  std::map<std::string, Associated> associated_;

 protected:
  // Views that start with interaction off (labels, image views) set this in their constructor.
  void setDefaultInteraction(bool enabled) { userInteractionEnabled_ = enabled; }
};

using ViewPtr = View::Ptr;

// Makes a view of type T and returns it as a shared pointer (views must be owned by shared_ptr).
template <typename T, typename... Args>
std::shared_ptr<T> make(Args&&... args) {
  return std::make_shared<T>(std::forward<Args>(args)...);
}

}  // namespace ui
