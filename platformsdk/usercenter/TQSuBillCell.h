// A row of a ledger: time, remark and the amount signed by the list's direction ("+" income,
// "-" spending). The row is the reply's dictionary as it came. Cell nib "TQSuBillCell".
#pragma once

#include "platform/foundation/Value.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TableView.h"

class TQSuBillCell : public ui::TableViewCell {
 public:
  TQSuBillCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, "TQSuBillCell") {}
  std::string className() const override { return "TQSuBillCell"; }
  static void registerNib();

  std::shared_ptr<ui::Label> timeL;
  std::shared_ptr<ui::Label> numL;
  std::shared_ptr<ui::Label> extL;
  ns::Value dic;
  bool isGet = false;

  void setDic(const ns::Value& row);
  void setIsGet(bool get);
};
