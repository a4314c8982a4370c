#include "platformsdk/usercenter/TQPingTwoHead.h"

#include <cmath>
#include <mutex>

#include "platform/uikit/Nib.h"
#include "platformsdk/usercenter/TQPingRow.h"

void TQPingTwoHead::registerNib() {
  static std::once_flag once;
  std::call_once(once, [] {
    ui::Nib::registerNib("TQPingTwoHead", [](const std::shared_ptr<ns::Object>&) {
      auto head = std::make_shared<TQPingTwoHead>(cg::Rect{0, 0, 375, 150});
      head->setBackgroundColor(ui::Color::whiteColor());
      auto a = TQPingRow::buildAuthor(*head, 375);
      auto l = TQPingRow::buildLike(*head, 375);
      head->iconView = a.icon;
      head->nameL = a.name;
      head->timeL = a.time;
      head->showL = a.show;
      head->vipPic = a.vipPic;
      head->payPic = a.payPic;
      head->payPicLeft = a.payPicLeft;
      head->goodBtn = l.goodBtn;
      head->goodL = l.count;
      head->goodPic = l.icon;
      head->goldView = l.goldView;
      head->goldPic = l.goldPic;
      head->goldL = l.goldL;
      std::weak_ptr<TQPingTwoHead> weak = head;
      l.goodBtn->addTarget(
          nullptr,
          [weak](ui::Control&) {
            if (auto h = weak.lock()) h->doGoodBtnClick();
          },
          ui::ControlEventTouchUpInside);
      return std::vector<std::shared_ptr<ns::Object>>{head};
    });
  });
}

void TQPingTwoHead::awakeFromNib() {
  const auto turn = cg::AffineTransformMakeRotation(-M_PI / 4);
  if (auto pic = goldPic.lock()) pic->setTransform(turn);
  if (auto gold = goldL.lock()) gold->setTransform(turn);
  if (auto pay = payPic.lock()) {
    std::weak_ptr<TQPingTwoHead> weak = std::static_pointer_cast<TQPingTwoHead>(self());
    TQPingRow::onTap(*pay, [weak] {
      if (auto me = weak.lock()) me->goToWebVc();
    });
  }
}

void TQPingTwoHead::setModel(const std::shared_ptr<TQPingModel>& model) {
  model_ = model;
  if (!model) return;
  TQPingRow::fillAuthor(*model, iconView.lock().get(), nameL.lock().get(), timeL.lock().get(),
                        showL.lock().get());
  TQPingRow::fillLike(*model, goodL.lock().get(), goodPic.lock().get(), goodBtn.lock().get());
  TQPingRow::fillGold(*model, goldView.lock().get(), goldPic.lock().get(), goldL.lock().get());
  TQPingRow::fillBadges(*model, vipPic.lock().get(), payPic.lock().get(), payPicLeft.lock().get());
}

void TQPingTwoHead::doGoodBtnClick() {
  std::weak_ptr<TQPingTwoHead> weak = std::static_pointer_cast<TQPingTwoHead>(self());
  TQPingRow::like(model_, weak, [weak] {
    auto me = weak.lock();
    if (!me || !me->model_) return;
    TQPingRow::fillLike(*me->model_, me->goodL.lock().get(), me->goodPic.lock().get(),
                        me->goodBtn.lock().get());
  });
}

void TQPingTwoHead::goToWebVc() { TQPingRow::openTitleRules(myVC.lock()); }
