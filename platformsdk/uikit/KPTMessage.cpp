#include "platformsdk/uikit/KPTMessage.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "platform/uikit/Label.h"
#include "platform/uikit/TextMetrics.h"
#include "platformsdk/uikit/KPTWindowManager.h"

namespace {

// Most lines a toast shows: room for any message a screen puts up, while a runaway one ends in an
// ellipsis instead of running off the screen.
constexpr int kToastMaxLines = 6;

// Marks a toast's box, so that the next toast can find one still showing.
constexpr long kToastTag = 0x6b70746d;

// Two toasts at one place would be drawn over each other and neither would read: the newest message
// takes the place of any toast still showing in the same view tree (its window, or the detached
// tree the parent belongs to).
void removeShowingToasts(const ui::ViewPtr& superView) {
  ui::ViewPtr root = superView;
  while (auto up = root->superview()) root = up;
  std::vector<ui::ViewPtr> found;
  std::vector<ui::ViewPtr> pending{root};
  while (!pending.empty()) {
    ui::ViewPtr view = pending.back();
    pending.pop_back();
    for (const auto& child : view->subviews()) {
      if (child->tag() == kToastTag) {
        found.push_back(child);
      } else {
        pending.push_back(child);
      }
    }
  }
  for (const auto& box : found) box->removeFromSuperview();
}

}  // namespace

void KPTMessage::showMessage(const std::optional<std::string>& message,
                             const ui::ViewPtr& superView) {
  // An empty message (servers often send one) shows nothing, like a missing one.
  if (!message || message->empty() || !superView) return;
  const cg::Size parent = superView->frame().size;
  // The text keeps clear of the notch and the home indicator: it wraps within the safe width.
  const cg::EdgeInsets safe = superView->safeAreaInsets();
  const double safeWidth = parent.width - safe.left - safe.right;

  removeShowingToasts(superView);
  auto box = std::make_shared<ui::View>();
  box->setTag(kToastTag);
  box->setBackgroundColor(ui::Color::colorWithRed(0, 0, 0, 1));
  box->setAlpha(1);
  box->layer()->cornerRadius = 5;
  box->setClipsToBounds(true);
  superView->addSubview(box);

  const ui::Font font = ui::Font::boldSystemFontOfSize(16);
  // Measured in the font it is drawn in; a line break in the message also asks for more lines.
  const ui::TextMetrics::Layout oneLine =
      ui::TextMetrics::layout(*message, font, std::numeric_limits<float>::max(), 0);
  auto label = std::make_shared<ui::Label>();
  double labelWidth = oneLine.size.width;
  if (labelWidth > safeWidth - 40 || oneLine.lines.size() > 1) {
    labelWidth = std::min(labelWidth, safeWidth - 40);
    label->setNumberOfLines(kToastMaxLines);
    label->setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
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
  box->setFrame(
      {{safe.left + (safeWidth - l.width - 20) * 0.5, (parent.height - l.height - 20) / 3 * 2},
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
