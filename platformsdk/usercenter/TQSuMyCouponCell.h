// A coupon the account holds: value, minimum payment, game and expiry, on a background that marks
// a usable coupon (state "1") apart from used and unusable ones. Cell nib "TQSuMyCouponCell".
#pragma once

#include <string>

#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TableView.h"
#include "platformsdk/usercenter/TQSuCouponModel.h"

class TQSuMyCouponCell : public ui::TableViewCell {
 public:
  TQSuMyCouponCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, "TQSuMyCouponCell") {}
  std::string className() const override { return "TQSuMyCouponCell"; }
  static void registerNib();

  std::shared_ptr<ui::ImageView> bgPic;
  std::shared_ptr<ui::Label> moneyL;
  std::shared_ptr<ui::Label> manL;
  std::shared_ptr<ui::Label> showL;
  std::shared_ptr<ui::Label> nameL;
  std::shared_ptr<ui::Label> timeL;
  std::shared_ptr<TQSuCouponModel> model;
  std::string status;
  ui::ImagePtr image0;  // used or unusable
  ui::ImagePtr image1;  // usable

  void awakeFromNib() override;
  void setModel(const std::shared_ptr<TQSuCouponModel>& m);
  void setStatus(const std::string& s);
};
