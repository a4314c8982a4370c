#include "platformsdk/usercenter/TQGiftCell.h"

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/device/Pasteboard.h"
#include "platform/foundation/Describe.h"
#include "platform/foundation/Dispatch.h"
#include "platform/uikit/Nib.h"
#include "platformsdk/core/NetWorkManager.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/core/TQValueText.h"
#include "platformsdk/uikit/KPTMessage.h"
#include "platformsdk/uikit/PPButton.h"
#include "platformsdk/uikit/UIColor+XTExtention.h"

namespace {

// The packs held by their identifier for the sub-account that claims them, whichever cell shows
// them now: from the tap until a refusal or failure, or, once accepted, until a list shows them
// claimed (the list asked again after an acceptance still shows the pack unclaimed until its
// answer, and a tap there would claim again).
std::set<std::string>& giftClaimsOut() {
  static auto* out = new std::set<std::string>;
  return *out;
}

// Another sub-account may still claim the pack: the hold is this one's.
std::string giftIdentifier(const ns::Value& dic) {
  return ns::describe(ShareVale::sharedInstance()->xiaohao_id) + "/" +
         TQValueText::textOrEmpty(dic["id"]);
}

// Every live gift cell: the end of a claim frees the button of whichever cell shows the pack.
std::vector<std::weak_ptr<TQGiftCell>>& giftCells() {
  static auto* cells = new std::vector<std::weak_ptr<TQGiftCell>>;
  return *cells;
}

void endGiftClaim(const std::string& gift) {
  giftClaimsOut().erase(gift);
  for (const auto& weak : giftCells()) {
    auto cell = weak.lock();
    if (!cell || giftIdentifier(cell->dic()) != gift || cell->dic()["status"].boolValue()) continue;
    if (auto button = cell->btn.lock()) button->setEnabled(true);
  }
}

}  // namespace

void TQGiftCell::registerNib() {
  static std::once_flag once;
  std::call_once(once, [] {
    ui::Nib::registerNib("TQGiftCell", [](const std::shared_ptr<ns::Object>&) {
      auto cell = std::make_shared<TQGiftCell>();
      cell->setFrame({0, 0, 311, 120});
      auto content = cell->contentView();
      // The texts take the row's width left of the button, which keeps to the trailing edge.
      auto name = std::make_shared<ui::Label>(cg::Rect{12, 12, 210, 22});
      name->setFont(ui::Font::systemFontOfSize(15, ui::FontWeight::Medium));
      name->setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
      auto show = std::make_shared<ui::Label>(cg::Rect{12, 40, 210, 40});
      show->setNumberOfLines(2);
      show->setFont(ui::Font::systemFontOfSize(13));
      show->setTextColor(ui::Color::darkGrayColor());
      show->setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
      auto time = std::make_shared<ui::Label>(cg::Rect{12, 86, 210, 22});
      time->setFont(ui::Font::systemFontOfSize(12));
      time->setTextColor(ui::Color::darkGrayColor());
      time->setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
      for (const auto& l : {name, show, time}) l->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
      // A 30-point pill that takes taps 7 points above and below it.
      auto button = std::make_shared<PPButton>(cg::Rect{234, 45, 65, 30});
      button->touchInsets = {-7, -4, -7, -4};
      button->setAutoresizingMask(ui::ViewAutoresizingFlexibleLeftMargin);
      button->titleLabel()->setFont(ui::Font::systemFontOfSize(14, ui::FontWeight::Medium));
      button->layer()->cornerRadius = 15;
      for (const auto& v : std::vector<ui::View::Ptr>{name, show, time, button})
        content->addSubview(v);
      cell->nameL = name;
      cell->showL = show;
      cell->timeL = time;
      cell->btn = button;
      std::erase_if(giftCells(), [](const auto& weak) { return weak.expired(); });
      giftCells().push_back(cell);
      std::weak_ptr<TQGiftCell> weak = cell;
      button->addTarget(
          nullptr,
          [weak](ui::Control&) {
            if (auto c = weak.lock()) c->doBtnClick();
          },
          ui::ControlEventTouchUpInside);
      return std::vector<std::shared_ptr<ns::Object>>{cell};
    });
  });
}

void TQGiftCell::setDic(const ns::Value& dic) {
  dic_ = dic;
  auto name = nameL.lock();
  auto show = showL.lock();
  auto time = timeL.lock();
  auto button = btn.lock();
  if (!name || !show || !time || !button) return;
  name->setText(TQValueText::textOrEmpty(dic["name"]));
  // A claimed pack's copy button is always free; an unclaimed one is held while its claim is out.
  button->setEnabled(dic["status"].boolValue() || !giftClaimsOut().count(giftIdentifier(dic)));
  if (dic["status"].boolValue()) {
    button->setTitle(std::string("复制"), ui::ControlStateNormal);
    button->setBackgroundColor(ui::Color::lightGrayColor());
    button->setTitleColor(XTExtention::colorWithHexString("#333333"), ui::ControlStateNormal);
    show->setText("礼包码：" + TQValueText::textOrEmpty(dic["code"]));
    time->setText(TQValueText::textOrEmpty(dic["card_context"]));
  } else {
    button->setTitle(std::string("领取"), ui::ControlStateNormal);
    button->setBackgroundColor(XTExtention::colorWithHexString("#6137E7"));
    button->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    time->setText("有效期至：" + TQValueText::textOrEmpty(dic["end_time"]));
    show->setText(TQValueText::textOrEmpty(dic["excerpt"]));
  }
}

void TQGiftCell::doBtnClick() {
  if (dic_["status"].boolValue()) {
    dev::Pasteboard::generalPasteboard()->setString(TQValueText::textOrEmpty(dic_["code"]));
    ns::dispatchMainAfter(ns::fromSeconds(0.1),
                          [] { KPTMessage::showMessage(std::string("复制成功")); });
    return;
  }
  const std::string gift = giftIdentifier(dic_);
  if (!giftClaimsOut().insert(gift).second) return;
  if (auto button = btn.lock()) button->setEnabled(false);
  std::weak_ptr<TQGiftCell> weak = std::static_pointer_cast<TQGiftCell>(self());
  auto share = ShareVale::sharedInstance();
  ns::Dictionary d;
  d.setObject("cardid", TQValueText::scalar(dic_["id"]));
  d.setObject("username", share->userName());
  d.setObject("xiaohao_id", share->xiaohao_id);
  NetWorkManager::sharedInstance()->PostCouponURL(
      "Card1/receive", ns::Value(std::move(d)),
      [weak, gift](const ns::Value& reply) {
        // A refusal frees the pack wherever it shows; an acceptance keeps it held until the list
        // shows it claimed.
        const bool accepted = reply["a"].intValue() != 0;
        if (!accepted) endGiftClaim(gift);
        auto me = weak.lock();
        if (!me) return;
        KPTMessage::showMessage(TQValueText::text(reply["b"]));
        if (accepted && me->doRefrsh_) me->doRefrsh_();
      },
      [gift](const ns::ErrorPtr&) {
        KPTMessage::showMessage(std::string("服务器错误"));
        endGiftClaim(gift);
      });
}

void TQGiftCell::listShows(const ns::Value& dic) {
  if (dic["status"].boolValue()) giftClaimsOut().erase(giftIdentifier(dic));
}
