#include "platformsdk/usercenter/TQSuBillCell.h"

#include <mutex>

#include "platform/uikit/Nib.h"
#include "platformsdk/core/TQLoginNibParts.h"
#include "platformsdk/core/TQValueText.h"

void TQSuBillCell::registerNib() {
  static std::once_flag once;
  std::call_once(once, [] {
    ui::Nib::registerNib("TQSuBillCell", [](const std::shared_ptr<ns::Object>&) {
      using TQLoginNibParts::label;
      auto cell = std::make_shared<TQSuBillCell>();
      cell->setFrame({0, 0, 343, 45});
      auto content = cell->contentView();
      cell->timeL = label(*content, {10, 4, 200, 18}, "", 12);
      cell->extL = label(*content, {10, 23, 220, 18}, "", 12);
      cell->numL = label(*content, {230, 0, 103, 45}, "", 15);
      cell->extL->setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
      cell->numL->setTextAlignment(ui::TextAlignment::Right);
      return std::vector<std::shared_ptr<ns::Object>>{cell};
    });
  });
}

void TQSuBillCell::setDic(const ns::Value& row) {
  dic = row;
  timeL->setText(TQValueText::textOrEmpty(row["time"]));
  extL->setText(TQValueText::textOrEmpty(row["remark"]));
}

void TQSuBillCell::setIsGet(bool get) {
  isGet = get;
  numL->setText((get ? "+" : "-") + TQValueText::textOrEmpty(dic["money"]));
}
