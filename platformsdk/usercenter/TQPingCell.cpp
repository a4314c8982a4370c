/*
 * Builds the comment row in code and ties it to one TQPingModel. The nib closure makes the views
 * and stores them in weak outlets, awakeFromNib adds the turn and the badge tap, setModel fills
 * the views, and layoutSubviews places them. The filling, geometry and like request are
 * TQPingRow's free functions; the cell passes its outlets to them and keeps the model.
 */
#include "platformsdk/usercenter/TQPingCell.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/uikit/Nib.h"
#include "platformsdk/uikit/UIView+Extension.h"
#include "platformsdk/usercenter/TQPingRow.h"

void TQPingCell::registerNib() {
  static std::once_flag once;
  std::call_once(once, [] {
    ui::Nib::registerNib("TQPingCell", [](const std::shared_ptr<ns::Object>&) {
      auto cell = std::make_shared<TQPingCell>();
      cell->setFrame({0, 0, 343, 130});
      auto bg = std::make_shared<ui::View>(cg::Rect{16, 6, 311, 118});
      bg->setBackgroundColor(ui::Color::whiteColor());
      cell->contentView()->addSubview(bg);
      auto a = TQPingRow::buildAuthor(*bg);
      auto l = TQPingRow::buildLike(*bg);
      // The outlets are weak, so once this closure returns, the views live only through the tree
      // under the content view, and the constraint only through the card it was added to.
      cell->bgView = bg;
      cell->iconView = a.icon;
      cell->nameL = a.name;
      cell->timeL = a.time;
      cell->showL = a.show;
      cell->vipPic = a.vipPic;
      cell->payPic = a.payPic;
      cell->payPicLeft = a.payPicLeft;
      cell->goodBtn = l.goodBtn;
      cell->numberL = l.count;
      cell->goodIcon = l.icon;
      cell->goldView = l.goldView;
      cell->goldPicView = l.goldPic;
      cell->goldL = l.goldL;
      // The cell's tree holds the button and the button holds this action, so a strong capture
      // would keep the cell alive for good.
      std::weak_ptr<TQPingCell> weak = cell;
      l.goodBtn->addTarget(
          nullptr,
          [weak](ui::Control&) {
            if (auto c = weak.lock()) c->doGoodBtnClick();
          },
          ui::ControlEventTouchUpInside);
      return std::vector<std::shared_ptr<ns::Object>>{cell};
    });
  });
}

void TQPingCell::awakeFromNib() {
  // An eighth of a turn, counter-clockwise on screen. Picture and label are siblings, so each
  // needs the transform itself.
  const auto turn = cg::AffineTransformMakeRotation(-M_PI / 4);
  if (auto pic = goldPicView.lock()) pic->setTransform(turn);
  if (auto gold = goldL.lock()) gold->setTransform(turn);
  if (auto pay = payPic.lock()) {
    std::weak_ptr<TQPingCell> weak = std::static_pointer_cast<TQPingCell>(self());
    TQPingRow::onTap(*pay, [weak] {
      if (auto me = weak.lock()) me->goToWebVc();
    });
  }
}

// A card inset 16 from the sides: the author at the top, the award seal in the top-right corner,
// the text below both, the like button under the text at the right. Its height follows the text.
void TQPingCell::layoutSubviews() {
  ui::TableViewCell::layoutSubviews();
  auto bg = bgView.lock();
  if (!bg) return;
  constexpr double kSide = 16, kGapY = 6;
  // A content view 343 wide gives a card of 343 - 32 = 311; below 32 the width stops at 0 instead
  // of going negative.
  const double width = std::max(0.0, contentView()->bounds().size.width - 2 * kSide);
  // The numbers are pad 12, seal top 6, text top 64 and like gap 2. A text 32 high ends at 96, the
  // like button runs from 98 to 142, and the card becomes 144 high.
  const double bottom = TQPingRow::layoutComment(
      {iconView.lock().get(), nameL.lock().get(), timeL.lock().get(), showL.lock().get(),
       vipPic.lock().get(), payPic.lock().get(), payPicLeft.lock().get(), goldView.lock().get(),
       goodBtn.lock().get(), goodIcon.lock().get(), numberL.lock().get()},
      width, 12, 6, 64, 2);
  bg->setFrame({kSide, kGapY, width, bottom + 2});
  Extension::setShadowWithRadius(*bg, 10);
}

// Badges, count and text all affect the geometry, hence the new layout on each change. With a null
// model the views keep what they last showed, but a tap on like does nothing because
// TQPingRow::like returns at once.
void TQPingCell::setModel(const std::shared_ptr<TQPingModel>& model) {
  model_ = model;
  setNeedsLayout();
  if (!model) return;
  TQPingRow::fillAuthor(*model, iconView.lock().get(), nameL.lock().get(), timeL.lock().get(),
                        showL.lock().get());
  TQPingRow::fillLike(*model, numberL.lock().get(), goodIcon.lock().get(), goodBtn.lock().get());
  TQPingRow::fillGold(*model, goldView.lock().get(), goldPicView.lock().get(), goldL.lock().get());
  TQPingRow::fillBadges(*model, vipPic.lock().get(), payPic.lock().get(), payPicLeft.lock().get());
}

void TQPingCell::doGoodBtnClick() {
  std::weak_ptr<TQPingCell> weak = std::static_pointer_cast<TQPingCell>(self());
  TQPingRow::like(model_, weak, [weak] {
    // The answer can come after the cell was given another comment, so the fill reads model_ as it
    // is then, not the model that was tapped.
    auto me = weak.lock();
    if (!me || !me->model_) return;
    TQPingRow::fillLike(*me->model_, me->numberL.lock().get(), me->goodIcon.lock().get(),
                        me->goodBtn.lock().get());
    me->setNeedsLayout();
  });
  // The button waits for the answer.
  if (model_)
    TQPingRow::fillLike(*model_, numberL.lock().get(), goodIcon.lock().get(), goodBtn.lock().get());
}

// Without a controller in myVC, or with one outside a navigation controller, nothing is pushed.
void TQPingCell::goToWebVc() { TQPingRow::openTitleRules(myVC.lock()); }
