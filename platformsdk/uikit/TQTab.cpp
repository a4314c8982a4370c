/*
 * Builds a row of buttons and keeps their colours in line with the selected index. The four item
 * colours are stored when the items are set, because each later selection repaints from them. A
 * tap and a selection made in code both go through recolour, which finds the buttons by tag, but
 * only the tap goes on to the delegate.
 */
#include "platformsdk/uikit/TQTab.h"

#include "platform/uikit/Font.h"

TQTab::TQTab(cg::Rect frame, double lineWidth, ui::Color lineColor)
    : ui::View(frame), lineWidth_(lineWidth), lineColor_(lineColor) {
  setClipsToBounds(true);
  layer()->borderWidth = lineWidth;
  layer()->borderColor = lineColor;
}

void TQTab::setItemsWithTitle(const std::vector<std::string>& titles, ui::Color normalItemColor,
                              ui::Color selectItemColor, ui::Color normalTitleColor,
                              ui::Color selectTitleColor, double titleTextSize,
                              long selectItemNumber) {
  normalItemColor_ = normalItemColor;
  selectItemColor_ = selectItemColor;
  normalTitleColor_ = normalTitleColor;
  selectTitleColor_ = selectTitleColor;
  // Leaves before the division by the number of titles; the colours are already stored.
  if (titles.empty()) return;
  const cg::Rect f = frame();
  const double w = f.size.width / static_cast<double>(titles.size());
  // The buttons belong to the tab, so a strong capture in their actions would form a cycle. Taking
  // the pointer needs a tab already owned by a shared pointer.
  std::weak_ptr<TQTab> weak = std::static_pointer_cast<TQTab>(shared_from_this());
  for (std::size_t i = 0; i < titles.size(); ++i) {
    auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
    button->setFrame({w * static_cast<double>(i), 0, w, f.size.height});
    button->setTitle(titles[i], ui::ControlStateNormal);
    button->titleLabel()->setFont(ui::Font::systemFontOfSize(titleTextSize));
    button->setTag(kItemTagBase + static_cast<long>(i));
    const bool selected = static_cast<long>(i) == selectItemNumber;
    button->setTitleColor(selected ? selectTitleColor : normalTitleColor, ui::ControlStateNormal);
    button->setBackgroundColor(selected ? selectItemColor : normalItemColor);
    button->addTarget(
        nullptr,
        [weak](ui::Control& sender) {
          if (auto self = weak.lock()) self->clickedButton(static_cast<ui::Button&>(sender));
        },
        ui::ControlEventTouchUpInside);
    addSubview(button);
  }
  for (std::size_t i = 0; i + 1 < titles.size(); ++i) {
    auto line = ui::make<ui::View>(
        cg::Rect{w * static_cast<double>(i + 1) - lineWidth_ / 2, 0, lineWidth_, f.size.height});
    line->setBackgroundColor(lineColor_);
    addSubview(line);
  }
}

// A tag that matches no button paints the whole row normal.
void TQTab::recolour(long selectedTag) {
  for (const auto& view : subviews()) {
    // Skips the dividers, which get no tag in the item range and must keep the line colour.
    if (view->tag() < kItemTagBase) continue;
    auto button = std::dynamic_pointer_cast<ui::Button>(view);
    const bool selected = view->tag() == selectedTag;
    if (button)
      button->setTitleColor(selected ? selectTitleColor_ : normalTitleColor_,
                            ui::ControlStateNormal);
    view->setBackgroundColor(selected ? selectItemColor_ : normalItemColor_);
  }
}

void TQTab::clickedButton(ui::Button& button) {
  // Keeps the tab alive if the delegate lets go of it during the callback.
  auto keep = shared_from_this();
  recolour(button.tag());
  if (auto d = delegate()) d->tabDidSelectedItemNumber(*this, button.tag() - kItemTagBase);
}

void TQTab::setTabStateIndex(unsigned long index) {
  recolour(static_cast<long>(index) + kItemTagBase);
}
