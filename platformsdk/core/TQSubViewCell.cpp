/*
 * Builds the sub-account row in code and stores the builder under a nib name, so that running the
 * builder gives a fresh cell with both labels already placed.
 */
#include "platformsdk/core/TQSubViewCell.h"

#include <mutex>

#include "platform/uikit/Nib.h"
#include "platformsdk/core/TQLoginNibParts.h"

void TQSubViewCell::registerNib() {
  static std::once_flag once;
  std::call_once(once, [] {
    ui::Nib::registerNib("TQSubViewCell", [](const std::shared_ptr<ns::Object>&) {
      auto cell = std::make_shared<TQSubViewCell>();
      cell->setFrame({0, 0, 280, 55});
      auto content = cell->contentView();
      cell->nameL = TQLoginNibParts::label(*content, {15, 0, 180, 55}, "", 15);
      cell->nameL->setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
      cell->lastL = TQLoginNibParts::label(*content, {195, 0, 70, 55}, "上次登录", 12);
      cell->lastL->setTextColor(TQLoginNibParts::accent());
      // The mark starts hidden, so a row shows it only after other code unhides it.
      cell->lastL->setHidden(true);
      return std::vector<std::shared_ptr<ns::Object>>{cell};
    });
  });
}
