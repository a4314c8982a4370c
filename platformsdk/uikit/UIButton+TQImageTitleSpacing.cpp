/*
 * Moves a button's image and title with paired edge insets worked out from their measured sizes.
 */
#include "platformsdk/uikit/UIButton+TQImageTitleSpacing.h"

namespace TQImageTitleSpacing {

void layoutButtonWithEdgeInsetsStyle(ui::Button& button, int style, double imageTitleSpace) {
  // Measured on the button's laid-out parts, as they stand before the new insets.
  button.layoutIfNeeded();
  cg::Rect imageFrame = button.imageView()->frame();
  double iw = imageFrame.size.width, ih = imageFrame.size.height;
  cg::Size title = button.titleLabel()->intrinsicContentSize();
  double tw = title.width, th = title.height;
  double s = imageTitleSpace / 2;
  cg::EdgeInsets image{0, 0, 0, 0}, label{0, 0, 0, 0};  // top, left, bottom, right
  // Opposite insets on one axis shift a part without resizing it. For Left with a space of 4, s is
  // 2: the image moves 2 left and the title 2 right, opening a gap of 4. For Right, each part also
  // crosses the other's width. An unknown style resets both insets to zero.
  switch (style) {
    case Top:
      image = {-th - s, 0, 0, -tw};
      label = {0, -iw, -ih - s, 0};
      break;
    case Left:
      image = {0, -s, 0, s};
      label = {0, s, 0, -s};
      break;
    case Bottom:
      image = {0, 0, -th - s, -tw};
      label = {-ih - s, -iw, 0, 0};
      break;
    case Right:
      image = {0, tw + s, 0, -tw - s};
      label = {0, -iw - s, 0, iw + s};
      break;
    default:
      break;
  }
  button.setTitleEdgeInsets(label);
  button.setImageEdgeInsets(image);
}

}  // namespace TQImageTitleSpacing
