/*
 * Builds the message row in code under a nib name and fills it from a message model. Registration
 * stores a factory that makes a new cell with its subviews each time it runs. The labels and the
 * dot exist only once that factory has run, so setModel needs a cell that came from the nib.
 */
#include "platformsdk/usercenter/TQUserMsgCell.h"

#include <mutex>

#include "platform/uikit/Nib.h"
#include "platformsdk/core/TQLoginNibParts.h"
#include "platformsdk/core/TQValueText.h"
#include "platformsdk/uikit/NSString+URLEncode.h"

void TQUserMsgCell::registerNib() {
  static std::once_flag once;
  std::call_once(once, [] {
    ui::Nib::registerNib("TQUserMsgCell", [](const std::shared_ptr<ns::Object>&) {
      using TQLoginNibParts::label;
      auto cell = std::make_shared<TQUserMsgCell>();
      cell->setFrame({0, 0, 375, 82});
      auto content = cell->contentView();
      cell->iconView = std::make_shared<ui::ImageView>(cg::Rect{15, 16, 40, 40});
      cell->iconView->setImage(
          ui::Image::imageNamed("tq_tab_msgIcon.png", URLEncode::getSdkBundle()));
      content->addSubview(cell->iconView);
      // Overlaps the icon's top right corner: the icon ends at x 55 and starts at y 16, the dot
      // covers x 49 to 57 and y 14 to 22.
      cell->pointView = std::make_shared<ui::View>(cg::Rect{49, 14, 8, 8});
      cell->pointView->setBackgroundColor(ui::Color::redColor());
      cell->pointView->layer()->cornerRadius = 4;
      content->addSubview(cell->pointView);
      cell->nameL = label(*content, {65, 12, 180, 20}, "", 15);
      cell->timeL = label(*content, {245, 12, 115, 20}, "", 11);
      cell->showL = label(*content, {65, 38, 295, 32}, "", 12);
      // A long title or message ends with an ellipsis: the message page shows the whole of it.
      cell->nameL->setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
      cell->showL->setNumberOfLines(2);
      cell->showL->setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
      return std::vector<std::shared_ptr<ns::Object>>{cell};
    });
  });
}

void TQUserMsgCell::setModel(const std::shared_ptr<TQUserMsgModel>& m) {
  model = m;
  // With a null model the labels and the dot keep what they showed before.
  if (!m) return;
  nameL->setText(TQValueText::textOrEmpty(m->title));
  timeL->setText(TQValueText::textOrEmpty(m->addtime));
  showL->setText(TQValueText::textOrEmpty(m->content));
  pointView->setHidden(m->isRead());
}
