/*
 * Makes a label in a shared house style and measures the width a label's text needs.
 */
#include "platform/uikit/TextMetrics.h"
#include "platformsdk/uikit/UILabel+TQRefresh.h"

namespace TQRefresh {

std::shared_ptr<ui::Label> TQ_label() {
  auto label = ui::make<ui::Label>();
  label->setFont(ui::Font::boldSystemFontOfSize(14));
  label->setTextColor(ui::Color::colorWithRed(90 / 255.0, 90 / 255.0, 90 / 255.0, 1.0));
  label->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
  label->setTextAlignment(ui::TextAlignment::Center);
  label->setBackgroundColor(ui::Color::clearColor());
  return label;
}

// Uses the label's own text and font, not its frame, so the font must be set before measuring.
double TQ_textWith(const ui::Label& label) {
  if (label.text().empty()) return 0;
  return ui::TextMetrics::widthOfText(label.text(), label.font());
}

}  // namespace TQRefresh
