#include "platformsdk/usercenter/TQSuCouponCell.h"

#include <mutex>

#include "platform/uikit/Nib.h"
#include "platformsdk/core/TQLoginNibParts.h"
#include "platformsdk/core/TQValueText.h"
#include "platformsdk/uikit/NSString+URLEncode.h"

void TQSuCouponCell::registerNib() {
  static std::once_flag once;
  std::call_once(once, [] {
    ui::Nib::registerNib("TQSuCouponCell", [](const std::shared_ptr<ns::Object>&) {
      using TQLoginNibParts::label;
      auto cell = std::make_shared<TQSuCouponCell>();
      cell->setFrame({0, 0, 375, 110});
      auto content = cell->contentView();
      cell->bgPic = std::make_shared<ui::ImageView>(cg::Rect{15, 5, 345, 100});
      content->addSubview(cell->bgPic);
      cell->moneyL = label(*content, {25, 20, 90, 36}, "", 24);
      cell->manL = label(*content, {25, 60, 90, 18}, "", 11);
      cell->showL = label(*content, {125, 15, 220, 18}, "", 14);
      cell->timeL = label(*content, {125, 38, 220, 16}, "", 11);
      cell->leftL = label(*content, {125, 58, 220, 16}, "", 11);
      cell->numberL = label(*content, {125, 78, 220, 16}, "", 11);
      // The amount sits on the ticket's coloured stub; the texts beside it end with an ellipsis.
      for (const auto& l : {cell->moneyL, cell->manL}) {
        l->setTextColor(ui::Color::whiteColor());
        l->setTextAlignment(ui::TextAlignment::Center);
        l->setAdjustsFontSizeToFitWidth(true);
      }
      for (const auto& l : {cell->showL, cell->timeL, cell->leftL, cell->numberL})
        l->setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
      return std::vector<std::shared_ptr<ns::Object>>{cell};
    });
  });
}

void TQSuCouponCell::awakeFromNib() {
  ui::TableViewCell::awakeFromNib();
  if (auto image = ui::Image::imageNamed("tq_su_couponCellBg.png", URLEncode::getSdkBundle()))
    bgPic->setImage(
        image->resizableImageWithCapInsets({0, 36, 0, 179}, ui::ImageResizingMode::Stretch));
}

void TQSuCouponCell::setModel(const std::shared_ptr<TQSuCouponModel>& m) {
  model = m;
  if (!m) return;
  using TQValueText::textOrEmpty;
  moneyL->setText(textOrEmpty(m->coupon_money));
  manL->setText("满" + textOrEmpty(m->pay_money) + "元可用");
  showL->setText("适用于《" + textOrEmpty(m->gamename) + "》");
  timeL->setText(textOrEmpty(m->time));
  leftL->setText(textOrEmpty(m->condition));
  numberL->setText("剩余数量:" + textOrEmpty(m->remain_counts));
}
