/*
 * Draws one coupon as a rounded ticket and passes a tap on its button to the owner. The
 * constructor builds the views once, layoutSubviews places them whenever the size changes, and
 * setModel fills them for each coupon shown. The coupon given last is kept, so btnClick hands over
 * the one on display.
 */
#include "platformsdk/core/TQCouponsCell.h"

#include <algorithm>

#include "platform/foundation/NumberText.h"
#include "platformsdk/uikit/TQSceneStyle.h"
#include "platformsdk/uikit/UIButton+FillColor.h"
#include "platformsdk/uikit/UIColor+XTExtention.h"

namespace {
// Takes channels from 0 to 255; the division is in doubles, so 48 gives about 0.188 and not 0.
ui::Color rgb(double r, double g, double b) {
  return ui::Color::colorWithRed(r / 255, g / 255, b / 255, 1);
}
}  // namespace

TQCouponsCell::TQCouponsCell()
    : ui::TableViewCell(ui::TableViewCellStyle::Default, "TQCouponsCell") {
  selectionStyle = ui::TableViewCellSelectionStyle::None;
  bgView = std::make_shared<ui::View>();
  bgView->setBackgroundColor(XTExtention::colorWithHexString("#F7F5FF"));
  const ui::Color detail = XTExtention::colorWithHexString("#666666");
  contentView()->addSubview(bgView);
  couponsL = TQSceneStyle::label(22, TQSceneStyle::accent(), true);
  couponsL->setTextAlignment(ui::TextAlignment::Center);
  couponsL->setAdjustsFontSizeToFitWidth(true);
  // A long amount may shrink from 22 to 11 points before it is cut.
  couponsL->setMinimumScaleFactor(0.5);
  moneyL = TQSceneStyle::label(12, detail);
  moneyL->setTextAlignment(ui::TextAlignment::Center);
  moneyL->setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
  nameL = TQSceneStyle::label(15, TQSceneStyle::ink(), true);
  nameL->setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
  showL = TQSceneStyle::label(12, TQSceneStyle::accent());
  timeL = TQSceneStyle::label(12, detail);
  timeL->setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
  btn = std::make_shared<ui::Button>();
  btn->setTitle(std::string("使用"), ui::ControlStateNormal);
  btn->setTitle(std::string("不可用"), ui::ControlStateDisabled);
  btn->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
  btn->titleLabel()->setFont(ui::Font::boldSystemFontOfSize(14));
  for (const auto& v : {ui::ViewPtr(nameL), ui::ViewPtr(couponsL), ui::ViewPtr(moneyL),
                        ui::ViewPtr(timeL), ui::ViewPtr(showL), ui::ViewPtr(btn)})
    bgView->addSubview(v);
  // The handler holds a plain pointer to the cell; a shared one would form a cycle, since the cell
  // owns the button.
  btn->addTarget(
      nullptr, [this](ui::Control&) { btnClick(); }, ui::ControlEventTouchUpInside);
  // Called by hand because the cell is built in code, and last because it uses btn and bgView.
  awakeFromNib();
}

void TQCouponsCell::layoutSubviews() {
  ui::TableViewCell::layoutSubviews();
  const cg::Size size = contentView()->bounds().size;
  bgView->setFrame({{10, 5}, {std::max(0.0, size.width - 20), std::max(0.0, size.height - 10)}});
  const double w = bgView->bounds().size.width, h = bgView->bounds().size.height;
  const double column = 96, button = 64;
  couponsL->setFrame({{6, h / 2 - 26}, {column - 12, 30}});
  moneyL->setFrame({{6, h / 2 + 6}, {column - 12, 18}});
  // The 22 is the button's right margin of 12 plus a gap of 10. In a cell 320 wide, w is 300, the
  // texts get 118 and end at 214, and the button starts at 224. Narrow cells give 0, never a
  // negative width.
  const double text = std::max(0.0, w - column - button - 22);
  nameL->setFrame({{column, 12}, {text, 22}});
  showL->setFrame({{column, 36}, {text, 18}});
  timeL->setFrame({{column, h - 30}, {text, 18}});
  btn->setFrame({{w - button - 12, (h - 44) / 2}, {button, 44}});
}

void TQCouponsCell::awakeFromNib() {
  setBackgroundColor(ui::Color::clearColor());
  btn->titleLabel()->setNumberOfLines(0);
  bgView->layer()->cornerRadius = 5;
  // Clipping makes the subviews follow the rounded corners as well.
  bgView->setClipsToBounds(true);
  btn->layer()->cornerRadius = 5;
  btn->setClipsToBounds(true);
  FillColor::setBackgroundColor(*btn, rgb(48, 146, 246), ui::ControlStateNormal);
  FillColor::setBackgroundColor(*btn, rgb(170, 170, 170), ui::ControlStateDisabled);
}

void TQCouponsCell::setModel(const std::shared_ptr<TQCouponsModel>& model) {
  model_ = model;
  // With no coupon the old texts stay on screen, but model_ is already empty, so a tap does
  // nothing.
  if (!model) return;
  // Enabling also picks the title and fill set for that state; any text but exactly "1" disables
  // the button.
  btn->setEnabled(model->av == "1");
  nameL->setText(model->coupon_name);
  couponsL->setText(model->coupon_money + "元");
  moneyL->setText("满" + model->pay_money + "元可用");
  timeL->setText("有效期:" + model->av_time);
  // A gid of "0" shows the general label, "57" the game-bound one.
  showL->setText(ns::text::intValue(model->gid) == 0 ? "通用券" : "专用券");
  btn->layer()->backgroundColor = rgb(40, 144, 249);
}

void TQCouponsCell::btnClick() {
  // Both checks matter: the owner may not have set a block, and the row may hold no coupon.
  if (couponsBlock && model_) couponsBlock(model_);
}
