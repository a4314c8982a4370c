/*
 * Builds the payment result card and passes the user's choice to the owner's blocks. The nib's
 * factory creates a fresh card per call, with its buttons tied to doCancel and doGo. These hand on
 * payError and payStatus, which the owner must set along with the blocks before a tap.
 */
#include "platformsdk/core/TQPayNoticeView.h"

#include "platform/uikit/Nib.h"
#include "platformsdk/uikit/TQSceneStyle.h"

void TQPayNoticeView::registerNib() {
  ui::Nib::registerNib("TQPayNoticeView", [](const std::shared_ptr<ns::Object>&) {
    // A white card: the outcome in large type, a line of guidance, and the two buttons side by
    // side (back to the game outlined, the rebate filled).
    auto card = std::make_shared<TQPayNoticeView>();
    card->setFrame({{0, 0}, {280, 180}});
    card->setBackgroundColor(ui::Color::whiteColor());
    auto label = TQSceneStyle::label(20, TQSceneStyle::ink(), true);
    label->setFrame({{20, 30}, {240, 30}});
    label->setTextAlignment(ui::TextAlignment::Center);
    card->addSubview(label);
    // The card holds the label as a subview; statusL is weak, so it empties once the label is
    // removed and nothing else owns it.
    card->statusL = label;
    // The guidance sits in a row of its own: the card's only label is the outcome.
    auto hintRow = std::make_shared<ui::View>(cg::Rect{{20, 66}, {240, 20}});
    auto hint = TQSceneStyle::label(13, TQSceneStyle::secondary());
    hint->setFrame({{0, 0}, {240, 20}});
    hint->setTextAlignment(ui::TextAlignment::Center);
    hint->setText("到账情况以游戏内显示为准");
    hintRow->addSubview(hint);
    card->addSubview(hintRow);
    auto cancel = std::make_shared<ui::Button>(cg::Rect{{20, 112}, {114, 44}});
    cancel->setTitle(std::string("返回游戏"), ui::ControlStateNormal);
    cancel->setTitleColor(TQSceneStyle::accent(), ui::ControlStateNormal);
    cancel->setBackgroundColor(ui::Color::whiteColor());
    cancel->layer()->borderColor = TQSceneStyle::accent();
    cancel->layer()->borderWidth = 1;
    // Two 114-point buttons with a 12-point gap fill the 240 points between the margins: 20 to 134
    // and 146 to 260.
    auto go = std::make_shared<ui::Button>(cg::Rect{{146, 112}, {114, 44}});
    go->setTitle(std::string("领取返利"), ui::ControlStateNormal);
    go->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    go->setBackgroundColor(TQSceneStyle::accent());
    for (const auto& b : {cancel, go}) {
      b->titleLabel()->setFont(ui::Font::systemFontOfSize(16));
      b->layer()->cornerRadius = 22;
    }
    // The card owns the buttons and they own these handlers, so a strong capture would keep the
    // card alive for good.
    std::weak_ptr<TQPayNoticeView> weak = card;
    cancel->addTarget(
        card,
        [weak](ui::Control&) {
          if (auto self = weak.lock()) self->doCancel();
        },
        ui::ControlEventTouchUpInside);
    go->addTarget(
        card,
        [weak](ui::Control&) {
          if (auto self = weak.lock()) self->doGo();
        },
        ui::ControlEventTouchUpInside);
    card->addSubview(cancel);
    card->addSubview(go);
    card->cancelBtn = cancel;
    card->goBtn = go;
    return std::vector<std::shared_ptr<ns::Object>>{card};
  });
}

void TQPayNoticeView::awakeFromNib() {
  layer()->cornerRadius = 5;
  setClipsToBounds(true);
}

void TQPayNoticeView::doCancel() {
  // With no block set the tap does nothing and the card stays, still holding its outcome.
  if (!goToGameBlock) return;
  // The block may drop the last owner of the card.
  auto keep = std::static_pointer_cast<TQPayNoticeView>(shared_from_this());
  removeFromSuperview();
  goToGameBlock(payError, payStatus);
}

void TQPayNoticeView::doGo() {
  if (!goToApplyBlock) return;
  // The owner may remove the container inside the block; this reference keeps the card, and the
  // fields passed by reference, valid until it returns.
  auto keep = std::static_pointer_cast<TQPayNoticeView>(shared_from_this());
  goToApplyBlock(payError, payStatus);
}
