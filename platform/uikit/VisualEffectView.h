// Blur and vibrancy: a plain container view that records its effect's style. Nothing is blurred.
#pragma once

#include <memory>

#include "platform/uikit/View.h"

namespace ui {

// The numbers are UIKit's own raw values, so reordering the names must not renumber them.
enum class BlurEffectStyle { ExtraLight = 0, Light = 1, Dark = 2, ExtraDark = 3, Regular = 4, Prominent = 5,
                             SystemUltraThinMaterial = 6, SystemThinMaterial = 7, SystemMaterial = 8,
                             SystemThickMaterial = 9, SystemChromeMaterial = 10 };

class VisualEffect : public ns::Object {
 public:
  std::string className() const override { return "UIVisualEffect"; }
};

class BlurEffect : public VisualEffect {
 public:
  explicit BlurEffect(BlurEffectStyle s) : style(s) {}
  static std::shared_ptr<BlurEffect> effectWithStyle(BlurEffectStyle s) { return std::make_shared<BlurEffect>(s); }
  std::string className() const override { return "UIBlurEffect"; }
  // Changing it changes the effect for every view that holds this object, since effects are shared
  // by pointer.
  BlurEffectStyle style;
};

class VibrancyEffect : public VisualEffect {
 public:
  // The blur is held, not copied, so a later change to its style shows here too.
  explicit VibrancyEffect(std::shared_ptr<BlurEffect> b) : blur(std::move(b)) {}
  static std::shared_ptr<VibrancyEffect> effectForBlurEffect(std::shared_ptr<BlurEffect> b) {
    return std::make_shared<VibrancyEffect>(std::move(b));
  }
  std::string className() const override { return "UIVibrancyEffect"; }
  std::shared_ptr<BlurEffect> blur;
};

class VisualEffectView : public View {
 public:
  // The content view is made here but not attached: an object under construction has no shared
  // owner yet, so contentView() inserts it on first use or at layout.
  explicit VisualEffectView(std::shared_ptr<VisualEffect> effect = nullptr)
      : effect_(std::move(effect)), contentView_(std::make_shared<View>()) {}
  std::string className() const override { return "UIVisualEffectView"; }

  const std::shared_ptr<VisualEffect>& effect() const { return effect_; }
  // Only stores the effect; the content view and layout stay as they are.
  void setEffect(std::shared_ptr<VisualEffect> e) { effect_ = std::move(e); }
  // Subviews go here; it covers the effect view.
  const std::shared_ptr<View>& contentView();
  void layoutSubviews() override;

 private:
  std::shared_ptr<VisualEffect> effect_;
  // Set once in the constructor and not replaced, so the reference contentView() returns stays
  // valid as long as this view.
  std::shared_ptr<View> contentView_;
};

}  // namespace ui
