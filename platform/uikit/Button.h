// A button: title, attributed title, title colour, image and background image per control state
// (falling back to the normal state), with a title label and an image view laid out side by side
// (image first) in the content rectangle. Edge insets move each part as on the device: a part is
// centred in its slot inset by its insets, so (left - right) / 2 shifts it horizontally.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/uikit/AttributedString.h"
#include "platform/uikit/Control.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"

namespace ui {

enum class ButtonType { Custom, System, DetailDisclosure, InfoLight, InfoDark, ContactAdd, Close };

class Button : public Control {
 public:
  Button() : Button(cg::RectZero) {}
  explicit Button(cg::Rect frame, ButtonType type = ButtonType::Custom);
  static std::shared_ptr<Button> buttonWithType(ButtonType type);
  std::string className() const override { return "UIButton"; }
  ButtonType buttonType() const { return type_; }

  void setTitle(const std::optional<std::string>& title, unsigned state);
  std::optional<std::string> titleForState(unsigned state) const;
  std::optional<std::string> currentTitle() const { return titleForState(state()); }
  void setAttributedTitle(const std::optional<AttributedString>& title, unsigned state);
  std::optional<AttributedString> attributedTitleForState(unsigned state) const;
  std::optional<AttributedString> currentAttributedTitle() const { return attributedTitleForState(state()); }
  void setTitleColor(const std::optional<Color>& color, unsigned state);
  std::optional<Color> titleColorForState(unsigned state) const;
  std::optional<Color> currentTitleColor() const { return titleColorForState(state()); }
  void setImage(const ImagePtr& image, unsigned state);
  ImagePtr imageForState(unsigned state) const;
  ImagePtr currentImage() const { return imageForState(state()); }
  void setBackgroundImage(const ImagePtr& image, unsigned state);
  ImagePtr backgroundImageForState(unsigned state) const;
  ImagePtr currentBackgroundImage() const { return backgroundImageForState(state()); }

  const std::shared_ptr<Label>& titleLabel() const { return titleLabel_; }
  const std::shared_ptr<ImageView>& imageView() const { return imageView_; }

  cg::EdgeInsets contentEdgeInsets() const { return contentInsets_; }
  void setContentEdgeInsets(cg::EdgeInsets i) { contentInsets_ = i; setNeedsLayout(); }
  cg::EdgeInsets titleEdgeInsets() const { return titleInsets_; }
  void setTitleEdgeInsets(cg::EdgeInsets i) { titleInsets_ = i; setNeedsLayout(); }
  cg::EdgeInsets imageEdgeInsets() const { return imageInsets_; }
  void setImageEdgeInsets(cg::EdgeInsets i) { imageInsets_ = i; setNeedsLayout(); }
  bool adjustsImageWhenHighlighted = true;
  bool adjustsImageWhenDisabled = true;
  bool showsTouchWhenHighlighted = false;

  // The rectangles the parts take in the given bounds (the layout the button applies).
  cg::Rect contentRectForBounds(cg::Rect bounds) const;
  cg::Rect titleRectForContentRect(cg::Rect contentRect) const;
  cg::Rect imageRectForContentRect(cg::Rect contentRect) const;

  void layoutSubviews() override;
  cg::Size sizeThatFits(cg::Size size) const override;
  cg::Size intrinsicContentSize() const override;

 protected:
  void stateDidChange() override;

 private:
  template <typename T>
  static std::optional<T> lookup(const std::map<unsigned, T>& m, unsigned state) {
    auto it = m.find(state);
    if (it != m.end()) return it->second;
    it = m.find(ControlStateNormal);
    if (it != m.end()) return it->second;
    return std::nullopt;
  }
  void refresh();
  void attachParts();
  cg::Size titleSize() const;
  cg::Size imageSize() const;
  ButtonType type_;
  std::map<unsigned, std::string> titles_;
  std::map<unsigned, AttributedString> attributedTitles_;
  std::map<unsigned, Color> titleColors_;
  std::map<unsigned, ImagePtr> images_;
  std::map<unsigned, ImagePtr> backgroundImages_;
  std::shared_ptr<Label> titleLabel_;
  std::shared_ptr<ImageView> imageView_;
  cg::EdgeInsets contentInsets_, titleInsets_, imageInsets_;
};

}  // namespace ui
