// A row of the activity page: the post's badge (text on its own colour), title, date and picture.
#pragma once

#include <memory>

#include "platform/foundation/Value.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TableView.h"

class TQActivityCell : public ui::TableViewCell {
 public:
  TQActivityCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, "TQActivityCell") {}
  std::string className() const override { return "TQActivityCell"; }
  static void registerNib();

  std::weak_ptr<ui::View> bgView;
  std::weak_ptr<ui::Label> nameL;
  std::weak_ptr<ui::Label> tagL;
  std::weak_ptr<ui::Label> timeL;
  std::weak_ptr<ui::ImageView> picView;

  const ns::Value& dic() const { return dic_; }
  void setDic(const ns::Value& dic);
  void layoutSubviews() override;

 private:
  ns::Value dic_;
};
