// A row of the server-opening page: the server's name, its day and hour, and "已开服" (open) on
// light grey or "未开服" on the accent colour.
#pragma once

#include <memory>

#include "platform/foundation/Value.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TableView.h"

class TQServerCell : public ui::TableViewCell {
 public:
  TQServerCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, "TQServerCell") {}
  std::string className() const override { return "TQServerCell"; }
  static void registerNib();

  std::weak_ptr<ui::Label> statusL;
  std::weak_ptr<ui::Label> timeL;
  std::weak_ptr<ui::Label> serverL;
  std::weak_ptr<ui::ImageView> pointIcon;

  void awakeFromNib() override;
  const ns::Value& dic() const { return dic_; }
  void setDic(const ns::Value& dic);

 private:
  ns::Value dic_;
};
