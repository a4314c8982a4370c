// Layout constraints as records: items, attributes, relation, multiplier, constant, priority and
// whether they are active. There is no solver: code that sizes views reads the constants it needs
// (an outlet's constant of 132 or 176) and sets frames itself.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"

namespace ui {

class View;

enum class LayoutAttribute { NotAnAttribute, Left, Right, Top, Bottom, Leading, Trailing, Width, Height, CenterX,
                             CenterY, LastBaseline, FirstBaseline };
enum class LayoutRelation { LessThanOrEqual = -1, Equal = 0, GreaterThanOrEqual = 1 };

inline constexpr float LayoutPriorityRequired = 1000;
inline constexpr float LayoutPriorityDefaultHigh = 750;
inline constexpr float LayoutPriorityDefaultLow = 250;

class LayoutConstraint : public ns::Object {
 public:
  std::string className() const override { return "NSLayoutConstraint"; }

  static std::shared_ptr<LayoutConstraint> constraintWithItem(const std::shared_ptr<View>& item, LayoutAttribute attribute,
                                                              LayoutRelation relation,
                                                              const std::shared_ptr<View>& toItem,
                                                              LayoutAttribute toAttribute, double multiplier,
                                                              double constant);
  // One record per format, keeping the text, metrics and views it was given.
  static std::vector<std::shared_ptr<LayoutConstraint>> constraintsWithVisualFormat(
      const std::string& format, unsigned options, const std::map<std::string, double>& metrics,
      const std::map<std::string, std::shared_ptr<View>>& views);

  std::weak_ptr<View> firstItem;
  LayoutAttribute firstAttribute = LayoutAttribute::NotAnAttribute;
  LayoutRelation relation = LayoutRelation::Equal;
  std::weak_ptr<View> secondItem;
  LayoutAttribute secondAttribute = LayoutAttribute::NotAnAttribute;
  double multiplier = 1;
  double constant = 0;
  float priority = LayoutPriorityRequired;
  bool active = false;
  std::string identifier;
  std::string visualFormat;
  std::map<std::string, double> metrics;
};

using LayoutConstraintPtr = std::shared_ptr<LayoutConstraint>;

}  // namespace ui
