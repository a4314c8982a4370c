// A row of the welfare page's VIP table: the level (tag 10) and the top-up (tag 11) of one row
// dictionary ("item1", "item2"); the first row is styled as the table's header.
#pragma once

#include "platform/foundation/Value.h"
#include "platform/uikit/TableView.h"

class TQWelfareVipCell : public ui::TableViewCell {
 public:
  static constexpr long kLevelTag = 10;
  static constexpr long kTopUpTag = 11;

  TQWelfareVipCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, "TQWelfareVipCell") {}
  std::string className() const override { return "TQWelfareVipCell"; }
  void layoutSubviews() override;
  static void registerNib();

  bool isFirst() const { return isFirst_; }
  void setIsFirst(bool first);
  const ns::Value& dic() const { return dic_; }
  void setDic(const ns::Value& dic);

 private:
  bool isFirst_ = false;
  ns::Value dic_;
};
