#include "platformsdk/usercenter/TQPingTwoCell.h"

#include <mutex>

#include "platform/uikit/Nib.h"
#include "platformsdk/usercenter/TQPingRow.h"

void TQPingTwoCell::registerNib() {
  static std::once_flag once;
  std::call_once(once, [] {
    ui::Nib::registerNib("TQPingTwoCell", [](const std::shared_ptr<ns::Object>&) {
      auto cell = std::make_shared<TQPingTwoCell>();
      cell->setFrame({0, 0, 375, 110});
      auto a = TQPingRow::buildAuthor(*cell->contentView(), 375);
      cell->iconView = a.icon;
      cell->nameL = a.name;
      cell->timeL = a.time;
      cell->showL = a.show;
      cell->vipPic = a.vipPic;
      cell->payPic = a.payPic;
      cell->payPicLeft = a.payPicLeft;
      return std::vector<std::shared_ptr<ns::Object>>{cell};
    });
  });
}

void TQPingTwoCell::awakeFromNib() {
  if (auto pay = payPic.lock()) {
    std::weak_ptr<TQPingTwoCell> weak = std::static_pointer_cast<TQPingTwoCell>(self());
    TQPingRow::onTap(*pay, [weak] {
      if (auto me = weak.lock()) me->goToWebVc();
    });
  }
}

void TQPingTwoCell::setModel(const std::shared_ptr<TQPingModel>& model) {
  model_ = model;
  if (!model) return;
  TQPingRow::fillAuthor(*model, iconView.lock().get(), nameL.lock().get(), timeL.lock().get(),
                        showL.lock().get());
  TQPingRow::fillBadges(*model, vipPic.lock().get(), payPic.lock().get(), payPicLeft.lock().get());
}

void TQPingTwoCell::goToWebVc() { TQPingRow::openTitleRules(myVC.lock()); }
