/*
 * Supplies shared colours and labels without keeping any state: each colour function passes its
 * hex string on at every call, and label() makes a new label each time.
 */
#include "platformsdk/uikit/TQSceneStyle.h"

#include "platformsdk/uikit/UIColor+XTExtention.h"

namespace TQSceneStyle {

ui::Color accent() { return XTExtention::colorWithHexString("#6137E7"); }
ui::Color ink() { return XTExtention::colorWithHexString("#333333"); }
ui::Color secondary() { return XTExtention::colorWithHexString("#6B6B6B"); }
ui::Color saving() { return XTExtention::colorWithHexString("#D4380D"); }
ui::Color ground() { return XTExtention::colorWithHexString("#FAFAFA"); }
ui::Color separator() { return XTExtention::colorWithHexString("#EEEEEE"); }

// Sets only font and colour; text, frame and line count are left to the caller.
std::shared_ptr<ui::Label> label(double size, const ui::Color& color, bool bold) {
  auto l = std::make_shared<ui::Label>();
  l->setFont(bold ? ui::Font::boldSystemFontOfSize(size) : ui::Font::systemFontOfSize(size));
  l->setTextColor(color);
  return l;
}

}  // namespace TQSceneStyle
