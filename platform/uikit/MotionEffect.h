// Motion effects as records: an interpolating effect (key path, tilt axis, value range) and a
// group of them. Nothing tilts headless; views keep the list they were given.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"

namespace ui {

enum class InterpolatingMotionEffectType { TiltAlongHorizontalAxis = 0, TiltAlongVerticalAxis = 1 };

class MotionEffect : public ns::Object {
 public:
  std::string className() const override { return "UIMotionEffect"; }
};

class InterpolatingMotionEffect : public MotionEffect {
 public:
  InterpolatingMotionEffect(std::string path, InterpolatingMotionEffectType t)
      : keyPath(std::move(path)), type(t) {}
  std::string className() const override { return "UIInterpolatingMotionEffect"; }
  std::string keyPath;
  InterpolatingMotionEffectType type;
  double minimumRelativeValue = 0;
  double maximumRelativeValue = 0;
};

class MotionEffectGroup : public MotionEffect {
 public:
  std::string className() const override { return "UIMotionEffectGroup"; }
  std::vector<std::shared_ptr<MotionEffect>> motionEffects;
};

}  // namespace ui
