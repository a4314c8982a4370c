#include "platformsdk/uikit/KPTMessage.h"

#include <algorithm>
#include <limits>

#include "platform/uikit/Label.h"
#include "platform/uikit/TextMetrics.h"
#include "platformsdk/uikit/KPTWindowManager.h"

void KPTMessage::showMessage(const std::optional<std::string>& message,
                             const ui::ViewPtr& superView) {
  // An empty message (servers often send one) shows nothing, like a missing one.
  if (!message || message->empty() || !superView) return;
  const cg::Size parent = superView->frame().size;

  auto box = std::make_shared<ui::View>();
  box->setBackgroundColor(ui::Color::colorWithRed(0, 0, 0, 1));
  box->setAlpha(1);
  box->layer()->cornerRadius = 5;
  box->setClipsToBounds(true);
  superView->addSubview(box);

  const ui::Font font = ui::Font::boldSystemFontOfSize(16);
  double textWidth = getWidthWithText(*message, font.lineHeight(), 16);
  auto label = std::make_shared<ui::Label>();
  double labelWidth = textWidth;
  if (textWidth > parent.width - 40) {
    labelWidth = parent.width - 40;
    label->setNumberOfLines(0);
  }
  label->setFrame({{10, 10}, {labelWidth, font.lineHeight()}});
  label->setText(*message);
  label->setTextColor(ui::Color::whiteColor());
  label->setTextAlignment(ui::TextAlignment::Center);
  label->setBackgroundColor(ui::Color::clearColor());
  label->setFont(font);
  label->sizeToFit();
  box->addSubview(label);

  const cg::Size l = label->frame().size;
  box->setFrame({{(parent.width - l.width - 20) * 0.5, (parent.height - l.height - 20) / 3 * 2},
                 {l.width + 20, l.height + 20}});

  // The parent alone holds the box: the completion looks it up weakly, so a box whose parent is
  // gone ends with it.
  std::weak_ptr<ui::View> weak = box;
  ui::View::animateWithDuration(
      2.0, 0.3, ui::ViewAnimationOptionAllowUserInteraction, [box] { box->setAlpha(0); },
      [weak](bool) {
        if (auto b = weak.lock()) b->removeFromSuperview();
      });
}

void KPTMessage::showMessage(const std::optional<std::string>& message) {
  showMessage(message, KPTWindowManager::topWindow());
}

double KPTMessage::getWidthWithText(const std::string& text, double height, double fontSize) {
  (void)std::max(0.0, height);  // the height limit never narrows a one-line measure
  const std::string measured = text.empty() ? std::string("无") : text;
  ui::Font font = ui::Font::systemFontOfSize(fontSize > 0 ? fontSize : 13);
  return ui::TextMetrics::layout(measured, font, std::numeric_limits<float>::max(), 0).size.width;
}
