// Layer records (ca::): the cosmetic properties a view's layer carries (corners, border, shadow,
// mask), stand-alone layers with their own geometry (shape, gradient and replicator layers), and
// the animations added to them. Layers are stored, never composited; the one behaviour they have is
// that removing a layer's animations ends the view animations running on it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

namespace ui {
class BezierPath;
namespace detail {
struct ViewAnimationGroup;
}
}  // namespace ui

namespace ca {

using AnimationValue = std::variant<std::monostate, double, cg::Point, cg::Size, cg::Rect, cg::Color>;

struct MediaTimingFunction {
  std::string name = "default";  // "linear", "easeIn", "easeOut", "easeInEaseOut", "default"
  friend bool operator==(const MediaTimingFunction&, const MediaTimingFunction&) = default;
};

class Animation : public ns::Object {
 public:
  std::string className() const override { return "CAAnimation"; }
  double duration = 0.25;
  double beginTime = 0;
  double repeatCount = 0;  // HUGE_VALF style infinity is allowed
  bool autoreverses = false;
  bool removedOnCompletion = true;
  std::string fillMode = "removed";
  MediaTimingFunction timingFunction;
};

class BasicAnimation : public Animation {
 public:
  explicit BasicAnimation(std::string path = "") : keyPath(std::move(path)) {}
  static std::shared_ptr<BasicAnimation> animationWithKeyPath(const std::string& path) {
    return std::make_shared<BasicAnimation>(path);
  }
  std::string className() const override { return "CABasicAnimation"; }
  std::string keyPath;
  AnimationValue fromValue, toValue, byValue;
};

class AnimationGroup : public Animation {
 public:
  std::string className() const override { return "CAAnimationGroup"; }
  std::vector<std::shared_ptr<Animation>> animations;
};

// A transition recorded on a layer ("fade", "push", ...).
class Transition : public Animation {
 public:
  static std::shared_ptr<Transition> animation() { return std::make_shared<Transition>(); }
  std::string className() const override { return "CATransition"; }
  std::string type = "fade";
  std::string subtype;
};

class Layer : public ns::Object {
 public:
  using Ptr = std::shared_ptr<Layer>;
  Layer();  // out of line: its many members are initialised once, not in every user
  ~Layer() override;
  static Ptr layer() { return std::make_shared<Layer>(); }
  std::string className() const override { return "CALayer"; }

  // Geometry of stand-alone layers (a view's own layer follows its view; read the view instead).
  cg::Rect frame() const;
  void setFrame(cg::Rect frame);
  cg::Rect bounds() const { return bounds_; }
  void setBounds(cg::Rect b) { bounds_ = b; }
  cg::Point position() const { return position_; }
  void setPosition(cg::Point p) { position_ = p; }
  cg::Point anchorPoint() const { return anchor_; }
  void setAnchorPoint(cg::Point p) { anchor_ = p; }
  cg::AffineTransform affineTransform() const { return transform_; }
  void setAffineTransform(const cg::AffineTransform& t) { transform_ = t; }

  // Stored appearance.
  double cornerRadius = 0;
  bool masksToBounds = false;
  double borderWidth = 0;
  std::optional<cg::Color> borderColor;
  std::optional<cg::Color> backgroundColor;
  std::optional<cg::Color> shadowColor;
  double shadowOpacity = 0;
  cg::Size shadowOffset{0, -3};
  double shadowRadius = 3;
  std::shared_ptr<ui::BezierPath> shadowPath;
  double opacity = 1;
  bool hidden = false;
  bool allowsGroupOpacity = true;
  double contentsScale = 1;
  double zPosition = 0;
  std::string name;

  // What the layer shows: a bitmap, and the part of it in unit coordinates.
  cg::BitmapPtr contents;
  cg::Rect contentsRect{0, 0, 1, 1};
  Ptr mask() const { return mask_; }
  void setMask(Ptr mask) { mask_ = std::move(mask); }

  // Sublayers.
  const std::vector<Ptr>& sublayers() const { return sublayers_; }
  Ptr superlayer() const { return superlayer_.lock(); }
  void addSublayer(const Ptr& layer);
  void insertSublayer(const Ptr& layer, std::size_t index);
  void removeFromSuperlayer();

  // State that categories attach to a layer (associated objects), held strongly; thread-safe.
  void setAssociatedObject(const std::string& key, const std::shared_ptr<ns::Object>& object);
  std::shared_ptr<ns::Object> associatedObject(const std::string& key) const;
  // Animations.
  void addAnimation(const std::shared_ptr<Animation>& animation, const std::string& key);
  std::shared_ptr<Animation> animationForKey(const std::string& key) const;
  std::vector<std::string> animationKeys() const;
  void removeAnimationForKey(const std::string& key);
  // Also ends the view animations running on this layer: their completions run with NO.
  void removeAllAnimations();

  // Internal: view animations in flight on this layer.
  void attachViewAnimation(const std::shared_ptr<ui::detail::ViewAnimationGroup>& group);
  void detachViewAnimation(const ui::detail::ViewAnimationGroup* group);
  bool hasViewAnimations() const { return !viewAnimations_.empty(); }
  // The opacity on show now: a block animation's value on its way to `opacity`.
  double presentationOpacity() const;

 private:
  cg::Rect bounds_;
  cg::Point position_;
  cg::Point anchor_{0.5, 0.5};
  cg::AffineTransform transform_;
  Ptr mask_;
  std::vector<Ptr> sublayers_;
  std::weak_ptr<Layer> superlayer_;
  std::vector<std::pair<std::string, std::shared_ptr<Animation>>> animations_;
  std::vector<std::shared_ptr<ui::detail::ViewAnimationGroup>> viewAnimations_;
  mutable std::mutex associatedLock_;
  std::map<std::string, std::shared_ptr<ns::Object>> associated_;
};

class ShapeLayer : public Layer {
 public:
  static std::shared_ptr<ShapeLayer> layer() { return std::make_shared<ShapeLayer>(); }
  std::string className() const override { return "CAShapeLayer"; }
  std::shared_ptr<ui::BezierPath> path;
  std::optional<cg::Color> fillColor = cg::Color{0, 0, 0, 1};
  std::optional<cg::Color> strokeColor;
  double lineWidth = 1;
  std::string lineCap = "butt";
  std::string lineJoin = "miter";
  double strokeStart = 0;
  double strokeEnd = 1;
};

class GradientLayer : public Layer {
 public:
  static std::shared_ptr<GradientLayer> layer() { return std::make_shared<GradientLayer>(); }
  std::string className() const override { return "CAGradientLayer"; }
  std::vector<cg::Color> colors;
  std::vector<double> locations;
  cg::Point startPoint{0.5, 0};
  cg::Point endPoint{0.5, 1};
};

class ReplicatorLayer : public Layer {
 public:
  static std::shared_ptr<ReplicatorLayer> layer() { return std::make_shared<ReplicatorLayer>(); }
  std::string className() const override { return "CAReplicatorLayer"; }
  int instanceCount = 1;
  double instanceDelay = 0;
  cg::AffineTransform instanceTransform;
};

// Transactions: nesting, the disable-actions flag and duration are recorded; the completion block
// runs in a later loop turn after the outermost commit.
class Transaction {
 public:
  static void begin();
  static void commit();
  static void setDisableActions(bool disable);
  static bool disableActions();
  static void setAnimationDuration(double duration);
  static double animationDuration();
  static void setCompletionBlock(std::function<void()> block);
  static int depth();
};

}  // namespace ca
