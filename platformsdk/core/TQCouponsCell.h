// One row of the coupon picker: the coupon's name, value, minimum order, validity and scope, and
// a use button that is enabled only for a coupon usable now. The button hands the row's coupon to
// `couponsBlock`; the row decides nothing else.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TableView.h"
#include "platformsdk/core/TQCouponsModel.h"

class TQCouponsCell : public ui::TableViewCell {
 public:
  using Block = std::function<void(const std::shared_ptr<TQCouponsModel>&)>;

  TQCouponsCell();
  std::string className() const override { return "TQCouponsCell"; }

  void awakeFromNib() override;
  // The coupon as a ticket: its value and threshold in a column at the left, name, kind and
  // validity in the middle, the use button at the right.
  void layoutSubviews() override;
  void setModel(const std::shared_ptr<TQCouponsModel>& model);
  const std::shared_ptr<TQCouponsModel>& model() const { return model_; }
  void btnClick();

  std::shared_ptr<ui::Label> nameL, couponsL, moneyL, timeL, showL;
  std::shared_ptr<ui::Button> btn;
  std::shared_ptr<ui::View> bgView;
  Block couponsBlock;

 private:
  std::shared_ptr<TQCouponsModel> model_;
};
