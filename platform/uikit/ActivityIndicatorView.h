// A spinner: its style, colour and animating state; hidden while stopped when hidesWhenStopped.
#pragma once

#include <optional>

#include "platform/uikit/View.h"

namespace ui {

// WhiteLarge and Large measure 37 by 37 points, the other styles 20 by 20.
enum class ActivityIndicatorViewStyle { WhiteLarge = 0, White = 1, Gray = 2, Medium = 100, Large = 101 };

class ActivityIndicatorView : public View {
 public:
  explicit ActivityIndicatorView(ActivityIndicatorViewStyle style = ActivityIndicatorViewStyle::White);
  std::string className() const override { return "UIActivityIndicatorView"; }

  ActivityIndicatorViewStyle activityIndicatorViewStyle() const { return style_; }
  // Stores the style only: the frame keeps its size, while sizeThatFits and intrinsicContentSize
  // answer for the new style from the next call.
  void setActivityIndicatorViewStyle(ActivityIndicatorViewStyle s) { style_ = s; }
  const std::optional<Color>& color() const { return color_; }
  void setColor(std::optional<Color> c) { color_ = std::move(c); }
  bool hidesWhenStopped() const { return hidesWhenStopped_; }
  void setHidesWhenStopped(bool h);
  void startAnimating();
  void stopAnimating();
  bool isAnimating() const { return animating_; }
  cg::Size sizeThatFits(cg::Size size) const override;
  // The zero size is a mere filler, since sizeThatFits ignores its argument.
  cg::Size intrinsicContentSize() const override { return sizeThatFits({0, 0}); }

 private:
  ActivityIndicatorViewStyle style_;
  // Empty until a colour is set; passing nullopt to setColor clears it again.
  std::optional<Color> color_;
  // Starts true, which agrees with the constructor hiding the view.
  bool hidesWhenStopped_ = true;
  bool animating_ = false;
};

}  // namespace ui
