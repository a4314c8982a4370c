/*
 * Measures text with a temporary label: the width is fixed, 0 lifts the line limit, and sizeToFit
 * sets the height returned.
 */
#include "platform/uikit/Label.h"
#include "platformsdk/uikit/UIView+LabelHeight.h"

namespace LabelHeight {

double getLabelHeightByWidth(double width, const std::string& title, const ui::Font& font) {
  auto label = std::make_shared<ui::Label>(cg::Rect{{0, 0}, {width, 0}});
  label->setText(title);
  label->setFont(font);
  label->setNumberOfLines(0);
  label->sizeToFit();
  return label->frame().size.height;
}

}  // namespace LabelHeight
