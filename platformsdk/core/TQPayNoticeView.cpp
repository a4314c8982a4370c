#include "platformsdk/core/TQPayNoticeView.h"

#include "platform/uikit/Nib.h"

void TQPayNoticeView::registerNib() {
  ui::Nib::registerNib("TQPayNoticeView", [](const std::shared_ptr<ns::Object>&) {
    auto card = std::make_shared<TQPayNoticeView>();
    card->setFrame({{0, 0}, {280, 160}});
    card->setBackgroundColor(ui::Color::whiteColor());
    auto label = std::make_shared<ui::Label>();
    label->setFrame({{20, 20}, {240, 60}});
    card->addSubview(label);
    card->statusL = label;
    auto cancel = std::make_shared<ui::Button>(cg::Rect{{20, 100}, {110, 40}});
    cancel->setTitle(std::string("返回游戏"), ui::ControlStateNormal);
    auto go = std::make_shared<ui::Button>(cg::Rect{{150, 100}, {110, 40}});
    go->setTitle(std::string("领取返利"), ui::ControlStateNormal);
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
  if (!goToGameBlock) return;
  // The block may drop the last owner of the card.
  auto keep = std::static_pointer_cast<TQPayNoticeView>(shared_from_this());
  removeFromSuperview();
  goToGameBlock(payError, payStatus);
}

void TQPayNoticeView::doGo() {
  if (!goToApplyBlock) return;
  auto keep = std::static_pointer_cast<TQPayNoticeView>(shared_from_this());
  goToApplyBlock(payError, payStatus);
}
