// A coupon of the coupon centre: value, minimum payment, game, validity, condition and how many
// are left. Cell nib "TQSuCouponCell".
#pragma once

#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TableView.h"
#include "platformsdk/usercenter/TQSuCouponModel.h"

class TQSuCouponCell : public ui::TableViewCell {
 public:
  TQSuCouponCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, "TQSuCouponCell") {}
  std::string className() const override { return "TQSuCouponCell"; }
  static void registerNib();

  std::shared_ptr<ui::ImageView> bgPic;
  std::shared_ptr<ui::Label> moneyL;
  std::shared_ptr<ui::Label> manL;
  std::shared_ptr<ui::Label> showL;
  std::shared_ptr<ui::Label> timeL;
  std::shared_ptr<ui::Label> leftL;
  std::shared_ptr<ui::Label> numberL;
  std::shared_ptr<TQSuCouponModel> model;

  void awakeFromNib() override;
  void setModel(const std::shared_ptr<TQSuCouponModel>& m);
};
