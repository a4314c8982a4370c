/*
 * Accepts a point that lies in the inset bounds, left and top edges included, right and bottom
 * excluded; for other points the base button's answer stands.
 */
#include "platformsdk/uikit/PPButton.h"

bool PPButton::pointInside(cg::Point p, const ui::Event* event) const {
  cg::Rect b = bounds();
  cg::Rect area = cg::RectMake(b.origin.x + touchInsets.left, b.origin.y + touchInsets.top,
                               b.size.width - touchInsets.left - touchInsets.right,
                               b.size.height - touchInsets.top - touchInsets.bottom);
  if (p.x >= area.origin.x && p.x < area.origin.x + area.size.width && p.y >= area.origin.y &&
      p.y < area.origin.y + area.size.height) {
    return true;
  }
  return ui::Button::pointInside(p, event);
}
