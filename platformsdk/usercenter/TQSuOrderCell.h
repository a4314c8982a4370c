// A row of the booking lists: icon, name, a line of welfare text, size and players, up to three
// welfare tags (views tagged 10 to 12) and a discount badge. Cell nib "TQSuOrderCell".
#pragma once

#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TableView.h"
#include "platformsdk/usercenter/TQSuOrderModel.h"

class TQSuOrderCell : public ui::TableViewCell {
 public:
  TQSuOrderCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, "TQSuOrderCell") {}
  std::string className() const override { return "TQSuOrderCell"; }
  static void registerNib();

  std::shared_ptr<ui::ImageView> iconView;
  std::shared_ptr<ui::Label> nameL;
  std::shared_ptr<ui::Label> showL;
  std::shared_ptr<ui::Label> tagL;
  std::shared_ptr<TQSuOrderModel> model;

  void setModel(const std::shared_ptr<TQSuOrderModel>& m);
};
