/*
 * Lays out a coupon row in code and fills it in two separate steps, texts by setModel and
 * background by setStatus. awakeFromNib loads the two backgrounds that setStatus chooses between,
 * so a status has to be set after the cell has awoken. setModel touches the labels alone and does
 * not depend on that order.
 */
#include "platformsdk/usercenter/TQSuMyCouponCell.h"

#include <mutex>

#include "platform/uikit/Nib.h"
#include "platformsdk/core/TQLoginNibParts.h"
#include "platformsdk/core/TQValueText.h"
#include "platformsdk/uikit/NSString+URLEncode.h"

void TQSuMyCouponCell::registerNib() {
  static std::once_flag once;
  std::call_once(once, [] {
    ui::Nib::registerNib("TQSuMyCouponCell", [](const std::shared_ptr<ns::Object>&) {
      using TQLoginNibParts::label;
      auto cell = std::make_shared<TQSuMyCouponCell>();
      cell->setFrame({0, 0, 375, 100});
      auto content = cell->contentView();
      cell->bgPic = std::make_shared<ui::ImageView>(cg::Rect{15, 5, 345, 90});
      content->addSubview(cell->bgPic);
      cell->moneyL = label(*content, {25, 15, 90, 36}, "", 24);
      cell->manL = label(*content, {25, 55, 90, 18}, "", 11);
      cell->showL = label(*content, {125, 15, 200, 18}, "", 14);
      cell->nameL = label(*content, {125, 38, 200, 16}, "", 11);
      cell->timeL = label(*content, {125, 60, 200, 16}, "", 11);
      for (const auto& l : {cell->showL, cell->nameL, cell->timeL}) l->setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
      return std::vector<std::shared_ptr<ns::Object>>{cell};
    });
  });
}

void TQSuMyCouponCell::awakeFromNib() {
  ui::TableViewCell::awakeFromNib();
  auto bundle = URLEncode::getSdkBundle();
  auto stretched = [&](const char* name) -> ui::ImagePtr {
    // The insets keep the left 226 and the right 18 points unstretched, so a wider row grows only
    // in the strip between them. An image that is not found stays null.
    auto image = ui::Image::imageNamed(name, bundle);
    return image
               ? image->resizableImageWithCapInsets({0, 226, 0, 18}, ui::ImageResizingMode::Stretch)
               : nullptr;
  };
  image0 = stretched("tq_tab_myCouponBg0.png");
  image1 = stretched("tq_tab_myCouponBg1.png");
}

// A null model is stored, but the labels keep the texts they had.
void TQSuMyCouponCell::setModel(const std::shared_ptr<TQSuCouponModel>& m) {
  model = m;
  if (!m) return;
  using TQValueText::textOrEmpty;
  const std::string money = textOrEmpty(m->coupon_money);
  const std::string pay = textOrEmpty(m->pay_money);
  moneyL->setAttributedText(
      URLEncode::getPriceAttribute("¥" + money, ui::Font::systemFontOfSize(20)));
  manL->setText("满" + pay + "可用");
  // With pay_money 100 and coupon_money 20 this reads "满100减20", and manL above reads "满100可用".
  showL->setText("满" + pay + "减" + money);
  nameL->setText(textOrEmpty(m->gamename) + "可用");
  timeL->setText(textOrEmpty(m->end_time) + "到期");
}

void TQSuMyCouponCell::setStatus(const std::string& s) {
  status = s;
  // The text is compared as a number: "1" picks image1, while "0" or "2" picks image0.
  bgPic->setImage(ns::Value(s).intValue() == 1 ? image1 : image0);
}
