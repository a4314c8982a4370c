// Frame accessors, nib loading, and layer border, corner and shadow helpers for any view: the
// vocabulary platform screens are laid out with. Each setter changes one value and keeps the rest.
#pragma once

#include <memory>
#include <string>

#include "platform/uikit/View.h"

namespace Extension {

double x(const ui::View& view);
double y(const ui::View& view);
double width(const ui::View& view);
double height(const ui::View& view);
cg::Size size(const ui::View& view);
cg::Point origin(const ui::View& view);
double centerX(const ui::View& view);
double centerY(const ui::View& view);
double left(const ui::View& view);
double top(const ui::View& view);
double right(const ui::View& view);
double bottom(const ui::View& view);

void setX(ui::View& view, double value);
void setY(ui::View& view, double value);
void setWidth(ui::View& view, double value);
void setHeight(ui::View& view, double value);
void setSize(ui::View& view, cg::Size value);
void setOrigin(ui::View& view, cg::Point value);
void setCenterX(ui::View& view, double value);
void setCenterY(ui::View& view, double value);
void setLeft(ui::View& view, double value);
void setTop(ui::View& view, double value);
// Moves the view so that its right (bottom) edge lands there; the size stays.
void setRight(ui::View& view, double value);
void setBottom(ui::View& view, double value);

// The last top-level object of the nib named like the class, when it is a view; nullptr when no
// such nib is registered.
ui::View::Ptr ViewFromXib(const std::string& className);
template <typename T>
std::shared_ptr<T> ViewFromXib(const std::string& className) {
  return std::dynamic_pointer_cast<T>(ViewFromXib(className));
}

void setLayerBorderWidth(ui::View& view, double width, const ui::Color& borderColor);
void setLayerCornerRadius(ui::View& view, double radius);

// Corners in the platform's bit values.
enum RectCorner : unsigned {
  RectCornerTopLeft = 1 << 0,
  RectCornerTopRight = 1 << 1,
  RectCornerBottomLeft = 1 << 2,
  RectCornerBottomRight = 1 << 3,
  RectCornerAllCorners = 15,
};
// Masks the view with its current bounds rounded at the given corners only (the mask does not
// follow later size changes).
void setCornerRadius(ui::View& view, double radius, unsigned corners);

void setShadow(ui::View& view);
void setShadowWithCornerRadius(ui::View& view, double cornerRadius, double shadowRadius,
                               cg::Size shadowOffset);
void setShadowWithRadius(ui::View& view, double cornerRadius);

}  // namespace Extension
