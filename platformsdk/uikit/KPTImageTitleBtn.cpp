/*
 * Stacks image over title by shifting each with negative insets: a 20x20 image and 40x16 title
 * give -20, -25 and -21, -40.
 */
#include "platformsdk/uikit/KPTImageTitleBtn.h"

void KPTImageTitleBtn::awakeFromNib() {
  ui::Button::awakeFromNib();
  cg::Size title = titleLabel()->intrinsicContentSize();
  cg::Size image = imageView()->frame().size;
  setTitleEdgeInsets({0, -image.width, -5 - image.height, 0});
  setImageEdgeInsets({-5 - title.height, 0, 0, -title.width});
}
