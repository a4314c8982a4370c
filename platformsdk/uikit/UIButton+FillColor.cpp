/*
 * Gives a button a plain colour for one control state by setting a one-colour background image.
 */
#include "platformsdk/uikit/UIButton+FillColor.h"
#include "platformsdk/uikit/UIImage+TQColor.h"

namespace FillColor {

void setBackgroundColor(ui::Button& button, const ui::Color& color, unsigned state) {
  button.setBackgroundImage(TQColor::imageWithColor(color), state);
}

}  // namespace FillColor
