// A row of the guide list: the article's title, date and picture.
#pragma once

#include <memory>

#include "platform/foundation/Value.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TableView.h"

class TQStrategyCell : public ui::TableViewCell {
 public:
  TQStrategyCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, "TQStrategyCell") {}
  std::string className() const override { return "TQStrategyCell"; }
  static void registerNib();

  std::weak_ptr<ui::View> bgView;
  std::weak_ptr<ui::Label> nameL;
  std::weak_ptr<ui::Label> timeL;
  std::weak_ptr<ui::ImageView> picView;

  const ns::Value& dic() const { return dic_; }
  void setDic(const ns::Value& dic);
  void layoutSubviews() override;

 private:
  ns::Value dic_;
};
