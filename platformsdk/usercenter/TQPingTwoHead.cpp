/*
 * Assembles the comment shown above its replies and handles its like button and pay badge. As in
 * the reply row, a nib factory builds the subviews through TQPingRow and stores weak outlets,
 * setModel fills them and layoutSubviews places them. A like goes through TQPingRow::like, and the
 * button is redrawn twice: right after the call and again when its callback runs. The header does
 * not choose its own height; whoever creates it sets the frame.
 */
#include "platformsdk/usercenter/TQPingTwoHead.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/uikit/Nib.h"
#include "platformsdk/uikit/UIColor+XTExtention.h"
#include "platformsdk/usercenter/TQPingRow.h"

void TQPingTwoHead::registerNib() {
  static std::once_flag once;
  std::call_once(once, [] {
    ui::Nib::registerNib("TQPingTwoHead", [](const std::shared_ptr<ns::Object>&) {
      auto head = std::make_shared<TQPingTwoHead>(cg::Rect{0, 0, 375, 150});
      head->setBackgroundColor(ui::Color::whiteColor());
      auto a = TQPingRow::buildAuthor(*head);
      auto l = TQPingRow::buildLike(*head);
      // The page's grey under the comment, setting it apart from its replies.
      auto band = std::make_shared<ui::View>(cg::Rect{0, 140, 375, 10});
      band->setBackgroundColor(XTExtention::colorWithHexString("#F5F5F5"));
      // Keeps the band's bottom on the header's bottom: 140 + 10 = 150 as built, so a header
      // resized to 200 has it at 190.
      band->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth |
                                ui::ViewAutoresizingFlexibleTopMargin);
      head->addSubview(band);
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
      // The button lives inside the header, so a strong capture in its action would keep both
      // alive for good.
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
  // Minus a quarter of pi is a 45 degree turn. Picture and label get the same one, so the award's
  // text stays in line with its seal.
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

// As a comment row without its card: the author at the top, the award seal in the top-right
// corner, the text the full width less 16 on each side, the like button under it at the right.
void TQPingTwoHead::layoutSubviews() {
  ui::View::layoutSubviews();
  // Measures from the view's own bounds, since a plain view has no content view as a cell does.
  TQPingRow::layoutComment(
      {iconView.lock().get(), nameL.lock().get(), timeL.lock().get(), showL.lock().get(),
       vipPic.lock().get(), payPic.lock().get(), payPicLeft.lock().get(), goldView.lock().get(),
       goodBtn.lock().get(), goodPic.lock().get(), goodL.lock().get()},
      bounds().size.width, 16, 8, 70, 4);
}

void TQPingTwoHead::setModel(const std::shared_ptr<TQPingModel>& model) {
  model_ = model;
  // Requested even for a null model, which is stored but leaves the subviews' contents untouched.
  setNeedsLayout();
  if (!model) return;
  TQPingRow::fillAuthor(*model, iconView.lock().get(), nameL.lock().get(), timeL.lock().get(),
                        showL.lock().get());
  TQPingRow::fillLike(*model, goodL.lock().get(), goodPic.lock().get(), goodBtn.lock().get());
  TQPingRow::fillGold(*model, goldView.lock().get(), goldPic.lock().get(), goldL.lock().get());
  TQPingRow::fillBadges(*model, vipPic.lock().get(), payPic.lock().get(), payPicLeft.lock().get());
}

// Starts the like request for the current model. The callback holds the header weakly, because the
// page may be closed before the answer arrives.
void TQPingTwoHead::doGoodBtnClick() {
  std::weak_ptr<TQPingTwoHead> weak = std::static_pointer_cast<TQPingTwoHead>(self());
  TQPingRow::like(model_, weak, [weak] {
    auto me = weak.lock();
    // Reads model_ again instead of capturing it, so a header given another model meanwhile draws
    // that one, and a header whose model was cleared draws nothing.
    if (!me || !me->model_) return;
    TQPingRow::fillLike(*me->model_, me->goodL.lock().get(), me->goodPic.lock().get(),
                        me->goodBtn.lock().get());
    // The refilled count may need a different width, so the positions are worked out again.
    me->setNeedsLayout();
  });
  // The button waits for the answer.
  if (model_)
    TQPingRow::fillLike(*model_, goodL.lock().get(), goodPic.lock().get(), goodBtn.lock().get());
}

void TQPingTwoHead::goToWebVc() { TQPingRow::openTitleRules(myVC.lock()); }
