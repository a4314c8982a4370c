#include "platformsdk/usercenter/TQPingRow.h"

#include <limits>

#include "platform/foundation/Format.h"
#include "platform/uikit/GestureRecognizer.h"
#include "platform/uikit/NavigationController.h"
#include "platformsdk/core/KPTSdpNetTool.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/core/TQApi.h"
#include "platformsdk/core/TQSuWebVC.h"
#include "platformsdk/core/TQValueText.h"
#include "platformsdk/uikit/UIColor+XTExtention.h"
#include "platformsdk/uikit/UIImage+TQColor.h"
#include "platformsdk/uikit/UIImageView+TQExtension.h"

namespace TQPingRow {

const char* goldColour(const ns::Value& level) {
  return level.intValue() == 1 ? "#6137E7" : "#e6a04d";
}

std::string likeIconName(const ns::Value& isgood) {
  return ns::format("tq_tab_ping_good%d.png", isgood.intValue());
}

void fillAuthor(const TQPingModel& m, ui::ImageView* icon, ui::Label* name, ui::Label* time,
                ui::Label* show) {
  if (icon)
    TQExtension::setGameIconWithUrlStr(std::static_pointer_cast<ui::ImageView>(icon->self()),
                                       m.avatar, "tq_noPic.png");
  if (name) name->setText(m.full_name);
  if (time) time->setText(m.createtime);
  if (show) show->setText(m.content);
}

void fillBadges(const TQPingModel& m, ui::ImageView* vipPic, ui::ImageView* payPic,
                ui::LayoutConstraint* payPicLeft) {
  if (vipPic) {
    vipPic->setHidden(m.vippic.empty());
    if (!m.vippic.empty())
      TQExtension::setGameIconWithUrlStr(std::static_pointer_cast<ui::ImageView>(vipPic->self()),
                                         m.vippic, "");
  }
  if (!payPic) return;
  if (m.paypic.count() == 0) {
    payPic->setHidden(true);
    return;
  }
  payPic->setHidden(false);
  if (payPicLeft) payPicLeft->constant = !vipPic || vipPic->isHidden() ? 5 : 60;
  TQExtension::setGameIconWithUrlStr(std::static_pointer_cast<ui::ImageView>(payPic->self()),
                                     TQValueText::textOrEmpty(m.paypic["pic"]), "");
}

void fillLike(const TQPingModel& m, ui::Label* count, ui::ImageView* icon, ui::Button* goodBtn) {
  if (count) count->setText(TQValueText::textOrEmpty(m.good));
  if (icon) icon->setImage(TQColor::sdkImageNamed(likeIconName(m.isgood)));
  if (goodBtn) goodBtn->setEnabled(!m.isgood.boolValue());
}

void fillGold(const TQPingModel& m, ui::View* goldView, ui::ImageView* goldPic, ui::Label* goldL) {
  if (m.level.intValue() < 1) {
    if (goldView) goldView->setHidden(true);
    return;
  }
  if (goldView) goldView->setHidden(false);
  if (goldPic)
    goldPic->setImage(TQColor::sdkImageNamed(ns::format("tq_tab_ping_gold%@.png", m.level)));
  if (goldL) {
    goldL->setText("奖励" + TQValueText::textOrEmpty(m.goldcoin) + "金币");
    goldL->setTextColor(XTExtention::colorWithHexString(goldColour(m.level)));
  }
}

namespace {

// A like count raised by one; a count already at the largest number stays there instead of
// wrapping round to a negative one.
ns::Value oneMore(const ns::Value& count) {
  if (count.kind() == ns::ValueKind::Unsigned) {
    const unsigned long long n = count.unsignedLongLongValue();
    return ns::Value(n == std::numeric_limits<unsigned long long>::max() ? n : n + 1);
  }
  const long long n = count.integerValue();
  return ns::Value(n == std::numeric_limits<long long>::max() ? n : n + 1);
}

}  // namespace

void like(const std::shared_ptr<TQPingModel>& model, const std::weak_ptr<ns::Object>& alive,
          std::function<void()> done) {
  if (!model) return;
  auto share = ShareVale::sharedInstance();
  auto appID = share->appID();
  ns::Dictionary d;
  d.setObject("username", share->userName());
  d.setObject("appid", appID ? ns::Value(*appID) : ns::Value());
  d.setObject("comments_id", model->Id);
  KPTSdpNetTool::sharedTool()->PostWithURLString(
      "Sdkcomments/good", ns::Value(std::move(d)),
      [model, alive, done](const ns::Value& reply) {
        if (!alive.lock() || reply["a"].intValue() != 1) return;
        model->isgood = ns::Value(1);
        model->good = oneMore(model->good);
        if (done) done();
      },
      [](const ns::ErrorPtr&) {});
}

void openTitleRules(const std::shared_ptr<ui::ViewController>& vc) {
  auto navigation = vc ? vc->navigationController() : nullptr;
  auto web = TQSuWebVC::instantiate();
  if (!navigation || !web) return;
  web->name = "用户头衔等级说明";
  web->url = TQApi::url("Agreement/tx");
  web->isShowSuperVc = true;
  navigation->pushViewController(web, true);
}

AuthorParts buildAuthor(ui::View& parent, double width) {
  AuthorParts p;
  p.icon = std::make_shared<ui::ImageView>(cg::Rect{12, 12, 40, 40});
  p.icon->layer()->cornerRadius = 20;
  p.icon->setClipsToBounds(true);
  p.name = std::make_shared<ui::Label>(cg::Rect{60, 12, 100, 20});
  p.name->setFont(ui::Font::systemFontOfSize(14, ui::FontWeight::Medium));
  p.vipPic = std::make_shared<ui::ImageView>(cg::Rect{165, 14, 50, 16});
  p.payPic = std::make_shared<ui::ImageView>(cg::Rect{220, 14, 50, 16});
  p.payPicLeft = ui::LayoutConstraint::constraintWithItem(p.payPic, ui::LayoutAttribute::Leading,
                                                          ui::LayoutRelation::Equal, p.vipPic,
                                                          ui::LayoutAttribute::Trailing, 1, 5);
  p.payPicLeft->active = true;
  p.time = std::make_shared<ui::Label>(cg::Rect{60, 34, 160, 16});
  p.time->setFont(ui::Font::systemFontOfSize(11));
  p.show = std::make_shared<ui::Label>(cg::Rect{12, 60, width - 24, 40});
  p.show->setFont(ui::Font::systemFontOfSize(13));
  p.show->setNumberOfLines(0);
  for (const auto& v :
       std::vector<ui::View::Ptr>{p.icon, p.name, p.vipPic, p.payPic, p.time, p.show})
    parent.addSubview(v);
  parent.addConstraint(p.payPicLeft);
  return p;
}

LikeParts buildLike(ui::View& parent, double width) {
  LikeParts p;
  p.goodBtn = std::make_shared<ui::Button>(cg::Rect{width - 70, 12, 60, 24});
  p.icon = std::make_shared<ui::ImageView>(cg::Rect{0, 4, 16, 16});
  p.count = std::make_shared<ui::Label>(cg::Rect{20, 0, 40, 24});
  p.count->setFont(ui::Font::systemFontOfSize(12));
  p.goodBtn->addSubview(p.icon);
  p.goodBtn->addSubview(p.count);
  p.goldView = std::make_shared<ui::View>(cg::Rect{width - 70, 40, 60, 60});
  p.goldPic = std::make_shared<ui::ImageView>(cg::Rect{10, 0, 40, 40});
  p.goldL = std::make_shared<ui::Label>(cg::Rect{0, 40, 60, 16});
  p.goldL->setFont(ui::Font::systemFontOfSize(10));
  p.goldView->addSubview(p.goldPic);
  p.goldView->addSubview(p.goldL);
  parent.addSubview(p.goodBtn);
  parent.addSubview(p.goldView);
  return p;
}

void onTap(ui::ImageView& view, std::function<void()> action) {
  view.setUserInteractionEnabled(true);
  view.addGestureRecognizer(
      std::make_shared<ui::TapGestureRecognizer>([action](ui::GestureRecognizer&) { action(); }));
}

}  // namespace TQPingRow
