/*
 * Fills and lays out the views of a comment and runs the like request. Two process-wide tables
 * carry the like state: the set of held comments and the list of buttons with the models they
 * show. fillLike enters a button in the list, like() takes the hold and posts, and the answer
 * updates model and hold before the listed buttons are refreshed. The tables have no lock, so
 * everything here must stay on one thread. Fill before layout: the layouts read the hidden flags
 * and the badge constant that the fills set.
 */
#include "platformsdk/usercenter/TQPingRow.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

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
    // Set both ways, because a reused row may still carry the previous comment's state.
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
  // 60 is the gap of 5, the VIP badge's 50 and another gap of 5. The VIP badge's hidden flag must
  // already be settled above.
  if (payPicLeft) payPicLeft->constant = !vipPic || vipPic->isHidden() ? 5 : 60;
  TQExtension::setGameIconWithUrlStr(std::static_pointer_cast<ui::ImageView>(payPic->self()),
                                     TQValueText::textOrEmpty(m.paypic["pic"]), "");
}

namespace {
// Declared early because fillLike needs it; the definition is further down, beside the list it
// changes.
void showsLike(ui::Button& button, const TQPingModel& m);
}  // namespace

void fillLike(const TQPingModel& m, ui::Label* count, ui::ImageView* icon, ui::Button* goodBtn) {
  if (count) count->setText(TQValueText::textOrEmpty(m.good));
  if (icon) icon->setImage(TQColor::sdkImageNamed(likeIconName(m.isgood)));
  if (!goodBtn) return;
  // Both tests are needed: after a reload a new model may still say not liked while the hold for
  // the same comment is in force.
  goodBtn->setEnabled(!m.isgood.boolValue() && !liking(m));
  showsLike(*goodBtn, m);
}

void fillGold(const TQPingModel& m, ui::View* goldView, ui::ImageView* goldPic, ui::Label* goldL) {
  // The seal's picture and line are subviews of goldView, so hiding it hides them too, and their
  // old content can stay.
  if (m.level.intValue() < 1) {
    if (goldView) goldView->setHidden(true);
    return;
  }
  if (goldView) goldView->setHidden(false);
  // Level 2 picks "tq_tab_ping_gold2.png".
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
  // Unsigned counts go their own way, since one above the signed maximum would not survive being
  // read as a signed number.
  if (count.kind() == ns::ValueKind::Unsigned) {
    const unsigned long long n = count.unsignedLongLongValue();
    return ns::Value(n == std::numeric_limits<unsigned long long>::max() ? n : n + 1);
  }
  const long long n = count.integerValue();
  return ns::Value(n == std::numeric_limits<long long>::max() ? n : n + 1);
}

// The comments held by identifier for the account that likes them: a second tap, from any row
// showing one (a comment row, the reply page's header), likes nothing, also once a reload has made
// new models of the same comments. A like is held while it is out and, once accepted, until a
// list shows the comment liked: the acceptance marks only the model that was tapped.
std::set<std::string>& likesOut() {
  // Allocated once and not freed, so no destructor runs at exit. The holds are in memory only and
  // do not outlast the process.
  static auto* out = new std::set<std::string>;
  return *out;
}

// Another account may still like the comment: the hold is this one's.
std::string commentKey(const TQPingModel& m) {
  // User "u7" and comment 42 give "u7/42". The account is read at each call, so after a change of
  // account the same model has another key.
  return TQValueText::textOrEmpty(ShareVale::sharedInstance()->userName()) + "/" +
         TQValueText::textOrEmpty(m.Id);
}

// Each like button with the model it shows, so that the end of a like gives back the button of
// whichever row shows that comment by then (a reload may have put it on another row).
struct ShownLike {
  // Weak pointers, so the list keeps neither rows nor models alive. The plain address only serves
  // to find a button's entry and is not dereferenced.
  std::weak_ptr<ns::Object> button;
  const ui::Button* address;
  std::weak_ptr<const ns::Object> model;
};

std::vector<ShownLike>& shownLikes() {
  static auto* shown = new std::vector<ShownLike>;
  return *shown;
}

void showsLike(ui::Button& button, const TQPingModel& m) {
  auto& shown = shownLikes();
  // Dropping the button's earlier entry leaves it at most one, so a reused row no longer answers
  // for its former comment. Expired entries go at the same time, which keeps the list from growing
  // with rows that are gone.
  std::erase_if(shown, [&](const ShownLike& s) { return s.button.expired() || s.address == &button; });
  shown.push_back({button.weak_from_this(), &button, m.weak_from_this()});
}

// Every row showing the comment, as its model and the hold now say.
void refreshShown(const std::string& comment) {
  for (const auto& s : shownLikes()) {
    auto button = std::static_pointer_cast<ui::Button>(s.button.lock());
    auto model = std::static_pointer_cast<const TQPingModel>(s.model.lock());
    // Sets the button directly instead of calling fillLike, which would go through showsLike and
    // change the list while this loop walks it. Count and icon are therefore not touched here; the
    // tapped row gets them from `done`.
    if (button && model && commentKey(*model) == comment)
      button->setEnabled(!model->isgood.boolValue() && !liking(*model));
  }
}

}  // namespace

bool liking(const TQPingModel& m) { return likesOut().count(commentKey(m)) > 0; }

void listShows(const TQPingModel& m) {
  // A list that shows the comment as not liked leaves the hold alone. Once the hold is dropped,
  // the model's own flag keeps the button disabled.
  if (m.isgood.boolValue()) likesOut().erase(commentKey(m));
}

void like(const std::shared_ptr<TQPingModel>& model, const std::weak_ptr<ns::Object>& alive,
          std::function<void()> done) {
  if (!model) return;
  // Computed once and captured, so the answer releases the hold that was taken even if the account
  // has changed in the meantime.
  const std::string comment = commentKey(*model);
  // insert reports false for a comment already held; the call then ends without a request and
  // without running `done`.
  if (!likesOut().insert(comment).second) return;
  auto share = ShareVale::sharedInstance();
  auto appID = share->appID();
  ns::Dictionary d;
  d.setObject("username", share->userName());
  d.setObject("appid", appID ? ns::Value(*appID) : ns::Value());
  d.setObject("comments_id", model->Id);
  KPTSdpNetTool::sharedTool()->PostWithURLString(
      "Sdkcomments/good", ns::Value(std::move(d)),
      [model, alive, done, comment](const ns::Value& reply) {
        // The model first, so that the rows showing it show it liked.
        if (reply["a"].intValue() == 1) {
          // The closure shares ownership of the model, so the like is recorded even when the row
          // has gone or shows another comment. A count of 9 becomes 10 here, without asking the
          // server again.
          model->isgood = ns::Value(1);
          model->good = oneMore(model->good);
        } else {
          likesOut().erase(comment);
        }
        // Must come after the changes to model and hold, since it reads both. It runs whether or
        // not the tapped row still exists, because another row may be showing the comment.
        refreshShown(comment);
        if (alive.lock() && done) done();
      },
      [alive, done, comment](const ns::ErrorPtr&) {
        // The model was not changed before the request, so releasing the hold is all it takes to
        // make the button usable again.
        likesOut().erase(comment);
        refreshShown(comment);
        if (alive.lock() && done) done();
      });
}

void openTitleRules(const std::shared_ptr<ui::ViewController>& vc) {
  auto navigation = vc ? vc->navigationController() : nullptr;
  auto web = TQSuWebVC::instantiate();
  if (!navigation || !web) return;
  // The page gets its title and address before the push, which is what brings its view up.
  web->name = "用户头衔等级说明";
  web->url = TQApi::url("Agreement/tx");
  web->isShowSuperVc = true;
  navigation->pushViewController(web, true);
}

// The frames here are only starting values that layoutAuthor replaces. The caller must take what
// it needs from the returned parts; the views themselves live on in `parent`.
AuthorParts buildAuthor(ui::View& parent) {
  AuthorParts p;
  p.icon = std::make_shared<ui::ImageView>(cg::Rect{12, 12, 40, 40});
  // Half of the avatar's 40, which makes it a circle. A different avatar size in the layout needs
  // a different radius.
  p.icon->layer()->cornerRadius = 20;
  p.icon->setClipsToBounds(true);
  p.name = std::make_shared<ui::Label>(cg::Rect{60, 12, 100, 20});
  p.name->setFont(ui::Font::systemFontOfSize(14, ui::FontWeight::Medium));
  p.name->setTextColor(XTExtention::colorWithHexString("#333333"));
  p.name->setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
  p.vipPic = std::make_shared<ui::ImageView>(cg::Rect{165, 14, 50, 16});
  p.payPic = std::make_shared<ui::ImageView>(cg::Rect{220, 14, 50, 16});
  // The badge's leading edge is the name's trailing edge plus the constant. fillBadges switches
  // the constant between 5 and 60, and layoutAuthor reads it to compute the frame.
  p.payPicLeft = ui::LayoutConstraint::constraintWithItem(p.payPic, ui::LayoutAttribute::Leading,
                                                          ui::LayoutRelation::Equal, p.name,
                                                          ui::LayoutAttribute::Trailing, 1, 5);
  p.payPicLeft->active = true;
  p.time = std::make_shared<ui::Label>(cg::Rect{60, 34, 160, 16});
  p.time->setFont(ui::Font::systemFontOfSize(11));
  p.time->setTextColor(XTExtention::colorWithHexString("#666666"));
  p.show = std::make_shared<ui::Label>(cg::Rect{12, 60, 100, 40});
  p.show->setFont(ui::Font::systemFontOfSize(13));
  p.show->setTextColor(XTExtention::colorWithHexString("#333333"));
  p.show->setNumberOfLines(0);
  for (const auto& v :
       std::vector<ui::View::Ptr>{p.icon, p.name, p.vipPic, p.payPic, p.time, p.show})
    parent.addSubview(v);
  // Gives the constraint an owner; a row keeps only a weak pointer to it.
  parent.addConstraint(p.payPicLeft);
  return p;
}

// Icon and count are inside the button, so their frames are relative to it and move along with it.
LikeParts buildLike(ui::View& parent) {
  LikeParts p;
  p.goodBtn = std::make_shared<ui::Button>(cg::Rect{0, 0, kLikeWidth, kLikeHeight});
  p.icon = std::make_shared<ui::ImageView>(cg::Rect{4, (kLikeHeight - 16) / 2, 16, 16});
  p.count = std::make_shared<ui::Label>(cg::Rect{24, 0, kLikeWidth - 24, kLikeHeight});
  p.count->setFont(ui::Font::systemFontOfSize(12));
  p.count->setTextColor(XTExtention::colorWithHexString("#666666"));
  p.count->setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
  p.goodBtn->addSubview(p.icon);
  p.goodBtn->addSubview(p.count);
  // The award: a seal with its line across, both turned by the row's awakeFromNib.
  p.goldView = std::make_shared<ui::View>(cg::Rect{0, 0, kGoldSide, kGoldSide});
  p.goldPic = std::make_shared<ui::ImageView>(cg::Rect{0, 0, kGoldSide, kGoldSide});
  p.goldPic->setContentMode(ui::ViewContentMode::ScaleAspectFit);
  // Centred on the same point as the picture: 2 + 52 / 2 = 28 across and 21 + 14 / 2 = 28 down.
  // Turned by the same angle, the line therefore stays in the middle of the seal.
  p.goldL = std::make_shared<ui::Label>(cg::Rect{2, (kGoldSide - 14) / 2, kGoldSide - 4, 14});
  p.goldL->setFont(ui::Font::systemFontOfSize(10, ui::FontWeight::Medium));
  p.goldL->setTextAlignment(ui::TextAlignment::Center);
  p.goldL->setAdjustsFontSizeToFitWidth(true);
  // A long award line may shrink from 10 points to 6 to stay within its 52.
  p.goldL->setMinimumScaleFactor(0.6);
  p.goldView->addSubview(p.goldPic);
  p.goldView->addSubview(p.goldL);
  parent.addSubview(p.goodBtn);
  parent.addSubview(p.goldView);
  return p;
}

// Works from left to right: the space for the shown badges is set aside first, the name gets what
// remains, and the badges follow the name's actual end. Null views are skipped.
double layoutAuthor(const AuthorBox& box, ui::ImageView* icon, ui::Label* name, ui::Label* time,
                    ui::Label* show, ui::ImageView* vipPic, ui::ImageView* payPic,
                    const ui::LayoutConstraint* payPicLeft) {
  constexpr double kBadgeWidth = 50, kBadgeHeight = 16, kGap = 5;
  if (icon) icon->setFrame({box.left, box.top, box.icon, box.icon});
  const double x = box.left + box.icon + 8;
  const double room = std::max(0.0, box.right - x);
  const bool vip = vipPic && !vipPic->isHidden();
  const bool pay = payPic && !payPic->isHidden();
  // The pay badge sits its constraint's constant after the name: 5 alone, 60 past the VIP badge.
  const double payOffset = pay ? (payPicLeft ? payPicLeft->constant : kGap) : 0;
  // With a pay badge its offset already covers the VIP badge: 60 + 50 = 110 for both, 5 + 50 = 55
  // for either alone.
  const double badges = pay ? payOffset + kBadgeWidth : vip ? kGap + kBadgeWidth : 0;
  const double nameTop = box.top + 1;
  double nameWidth = 0;
  if (name) {
    // In a card 311 wide with pad 12 and no award, the name starts at 60 and the room is 299 - 60
    // = 239, so both badges leave it at most 129. A shorter name takes only its own width, and the
    // badges move up to it.
    nameWidth = std::min(std::ceil(name->sizeThatFits({0, 0}).width), std::max(0.0, room - badges));
    name->setFrame({x, nameTop, nameWidth, 20});
  }
  const double badgeTop = nameTop + (20 - kBadgeHeight) / 2;
  if (vip) vipPic->setFrame({x + nameWidth + kGap, badgeTop, kBadgeWidth, kBadgeHeight});
  if (pay) payPic->setFrame({x + nameWidth + payOffset, badgeTop, kBadgeWidth, kBadgeHeight});
  if (time) time->setFrame({x, nameTop + 22, room, 16});
  if (!show) return box.textTop;
  // An empty text takes no height, so whatever follows starts right at textTop.
  const double h =
      show->text().empty() ? 0 : std::ceil(show->sizeThatFits({box.textWidth, 0}).height);
  show->setFrame({box.textLeft, box.textTop, box.textWidth, h});
  return box.textTop + h;
}

void layoutLike(ui::Button* goodBtn, ui::ImageView* icon, ui::Label* count, double right,
                double top) {
  constexpr double kIcon = 16, kGap = 4, kEnd = 8;
  if (!goodBtn) return;
  // The button reaches 8 past `right`, so that the count, which ends 8 before the button's edge,
  // ends exactly at `right`. With `right` 299 the button spans 227 to 307 and the count ends at
  // 299.
  goodBtn->setFrame({right + kEnd - kLikeWidth, top, kLikeWidth, kLikeHeight});
  double countWidth = 0;
  if (count) {
    // At most 80 - 8 - 4 - 16 = 52, which puts the icon at 0; a wider count would push it out of
    // the button. A count 10 wide starts at 62 and its icon at 42.
    countWidth =
        std::min(std::ceil(count->sizeThatFits({0, 0}).width), kLikeWidth - kEnd - kGap - kIcon);
    count->setFrame({kLikeWidth - kEnd - countWidth, 0, countWidth, kLikeHeight});
  }
  if (icon)
    icon->setFrame(
        {kLikeWidth - kEnd - countWidth - kGap - kIcon, (kLikeHeight - kIcon) / 2, kIcon, kIcon});
}

double layoutComment(const CommentViews& v, double width, double pad, double sealTop,
                     double textTop, double likeGap) {
  const bool award = v.goldView && !v.goldView->isHidden();
  if (v.goldView) v.goldView->setFrame({width - pad - kGoldSide, sealTop, kGoldSide, kGoldSide});
  // A shown seal takes its 56 and a gap of 8 from the author line only: in a card 311 wide that
  // line ends at 235 instead of 299. The text keeps its full width, so textTop has to lie below
  // the seal; in the row the seal ends at 6 + 56 = 62 and the text starts at 64.
  const double headerRight = width - pad - (award ? kGoldSide + 8 : 0);
  const double textBottom =
      layoutAuthor({pad, pad, 40, headerRight, pad, textTop, std::max(0.0, width - 2 * pad)},
                   v.icon, v.name, v.time, v.show, v.vipPic, v.payPic, v.payPicLeft);
  layoutLike(v.goodBtn, v.goodIcon, v.goodCount, width - pad, textBottom + likeGap);
  return textBottom + likeGap + kLikeHeight;
}

void onTap(ui::ImageView& view, std::function<void()> action) {
  // Image views ignore touches by default, so without this the recognizer would not fire. Each
  // call adds another recognizer, so call it once per view, as the row does from awakeFromNib.
  view.setUserInteractionEnabled(true);
  view.addGestureRecognizer(
      std::make_shared<ui::TapGestureRecognizer>([action](ui::GestureRecognizer&) { action(); }));
}

}  // namespace TQPingRow
