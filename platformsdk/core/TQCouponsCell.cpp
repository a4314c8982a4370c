#include "platformsdk/core/TQCouponsCell.h"

#include "platform/foundation/NumberText.h"
#include "platformsdk/uikit/UIButton+FillColor.h"

namespace {
ui::Color rgb(double r, double g, double b) {
  return ui::Color::colorWithRed(r / 255, g / 255, b / 255, 1);
}
}  // namespace

TQCouponsCell::TQCouponsCell()
    : ui::TableViewCell(ui::TableViewCellStyle::Default, "TQCouponsCell") {
  bgView = std::make_shared<ui::View>(cg::Rect{{10, 5}, {335, 90}});
  contentView()->addSubview(bgView);
  nameL = std::make_shared<ui::Label>();
  nameL->setFrame({{100, 10}, {150, 20}});
  couponsL = std::make_shared<ui::Label>();
  couponsL->setFrame({{10, 10}, {80, 30}});
  moneyL = std::make_shared<ui::Label>();
  moneyL->setFrame({{10, 50}, {80, 20}});
  timeL = std::make_shared<ui::Label>();
  timeL->setFrame({{100, 50}, {150, 20}});
  showL = std::make_shared<ui::Label>();
  showL->setFrame({{100, 30}, {150, 20}});
  btn = std::make_shared<ui::Button>(cg::Rect{{260, 25}, {65, 40}});
  for (const auto& v : {ui::ViewPtr(nameL), ui::ViewPtr(couponsL), ui::ViewPtr(moneyL),
                        ui::ViewPtr(timeL), ui::ViewPtr(showL), ui::ViewPtr(btn)})
    bgView->addSubview(v);
  btn->addTarget(
      nullptr, [this](ui::Control&) { btnClick(); }, ui::ControlEventTouchUpInside);
  awakeFromNib();
}

void TQCouponsCell::awakeFromNib() {
  setBackgroundColor(ui::Color::clearColor());
  btn->titleLabel()->setNumberOfLines(0);
  bgView->layer()->cornerRadius = 5;
  bgView->setClipsToBounds(true);
  btn->layer()->cornerRadius = 5;
  btn->setClipsToBounds(true);
  FillColor::setBackgroundColor(*btn, rgb(48, 146, 246), ui::ControlStateNormal);
  FillColor::setBackgroundColor(*btn, rgb(170, 170, 170), ui::ControlStateDisabled);
}

void TQCouponsCell::setModel(const std::shared_ptr<TQCouponsModel>& model) {
  model_ = model;
  if (!model) return;
  btn->setEnabled(model->av == "1");
  nameL->setText(model->coupon_name);
  couponsL->setText(model->coupon_money + "元");
  moneyL->setText("满" + model->pay_money + "元可用");
  timeL->setText("有效期:" + model->av_time);
  showL->setText(ns::text::intValue(model->gid) == 0 ? "通用券" : "专用券");
  btn->layer()->backgroundColor = rgb(40, 144, 249);
}

void TQCouponsCell::btnClick() {
  if (couponsBlock && model_) couponsBlock(model_);
}
