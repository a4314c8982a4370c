/*
 * Builds the account page of the user centre in code and fills it from one server reply. loadView
 * places the views with fixed frames, _initUI sets the two switches from ShareVale and starts the
 * first loadData, and a good reply is kept in dic and spread over the labels by setUpUI. Taps lead
 * to screens pushed on the navigation controller, or to forms laid over the page on one shared
 * dimmed cover. The forms report back through blocks that update isBang_ and isRz_, and these
 * flags decide what the phone and real-name rows do on the next tap. Leaving the page is left to
 * logoutBlock and backBlock.
 */
#include "platformsdk/usercenter/TQSuUserVC.h"

#include "platform/device/Pasteboard.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Url.h"
#include "platform/uikit/AlertController.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/GestureRecognizer.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Nib.h"
#include "platform/uikit/NavigationBar.h"
#include "platform/uikit/Screen.h"
#include "platformsdk/core/NetWorkManager.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/core/TQApi.h"
#include "platformsdk/core/TQLoginNibParts.h"
#include "platformsdk/core/TQSuSubNameVC.h"
#include "platformsdk/core/TQSuWebVC.h"
#include "platformsdk/core/TQValueText.h"
#include "platformsdk/uikit/KPTMessage.h"
#include "platformsdk/uikit/NSString+URLEncode.h"
#include "platformsdk/uikit/TQSceneStyle.h"
#include "platformsdk/uikit/UIButton+TQImageTitleSpacing.h"
#include "platformsdk/uikit/UIColor+XTExtention.h"
#include "platformsdk/uikit/UIImage+TQColor.h"
#include "platformsdk/uikit/UIImageView+TQExtension.h"
#include "platformsdk/uikit/UIView+Extension.h"
#include "platformsdk/usercenter/TQSuBillVC.h"
#include "platformsdk/usercenter/TQSuOrderVC.h"
#include "platformsdk/usercenter/TQSuWalletVC.h"
#include "platformsdk/usercenter/TQUserMsgVC.h"

namespace {

using TQValueText::textOrEmpty;

// Written as 1 / 3.0 so that the division is done in double; 1 / 3 would be integer division,
// giving 0 and so black. The colour is built on the first call and shared afterwards.
const ui::Color& darkGrey() {
  static const ui::Color c = ui::Color::colorWithRed(1 / 3.0, 1 / 3.0, 1 / 3.0, 1);
  return c;
}

void toast(const std::string& message, const ui::ViewPtr& view) {
  KPTMessage::showMessage(message, view);
}

// A button in `parent` running `action` on the home when tapped.
std::shared_ptr<ui::Button> actionButton(ui::View& parent, cg::Rect frame, const std::string& title,
                                         const std::shared_ptr<TQSuUserVC>& home,
                                         std::function<void(TQSuUserVC&, ui::Control&)> action) {
  auto button = TQLoginNibParts::textButton(parent, frame, title);
  TQLoginNibParts::onTap<TQSuUserVC>(button, home, std::move(action));
  return button;
}

}  // namespace

// One set of chat settings for the whole process. It is returned by mutable reference, so a change
// made through it shows in the next chatPageUrl().
TQSuUserVC::ChatPage& TQSuUserVC::chatPage() {
  static ChatPage page;
  return page;
}

// The path starts without a slash, so host must end in one. sysNum and sourceId go in as they
// stand, so they must already be fit for a query string.
std::string TQSuUserVC::chatPageUrl() {
  const ChatPage& c = chatPage();
  return c.host + "webchatbot/h5chat.html?sysNum=" + c.sysNum + "&sourceId=" + c.sourceId +
         "&lang=zh_CN";
}

// The storyboard scene: a purple header with the back button and the title, the account card
// laid over it (avatar, nickname, badges, account, sub-account, the four balances), then white
// cards for the coupons, the menu, the account rows and the settings, in a scroll view that runs
// under the tab bar.
void TQSuUserVC::loadView() {
  using namespace TQLoginNibParts;
  namespace style = TQSceneStyle;
  auto me = std::static_pointer_cast<TQSuUserVC>(self());
  const cg::Rect screen = ui::Screen::mainScreen()->bounds();
  const double w = screen.size.width, card = w - 30;
  // Everything below the status bar is offset by top, because _initUI turns off the scroll view's
  // own inset adjustment.
  const double top = ui::Application::sharedApplication()->statusBarHeight();
  auto root = std::make_shared<ui::View>(screen);
  root->setBackgroundColor(style::ground());
  scrollView = std::make_shared<ui::ScrollView>(cg::Rect{{0, 0}, screen.size});
  root->addSubview(scrollView);
  auto& s = *scrollView;

  // Only the space for the header; _initUI fills it with a plain colour. It ends at top + 130
  // while the account card begins at top + 52, so the card overlaps it by 78 points.
  onePic = std::make_shared<ui::ImageView>(cg::Rect{0, 0, w, top + 130});
  s.addSubview(onePic);
  twoPic = std::make_shared<ui::ImageView>(cg::Rect{0, top + 130, w, 0});
  s.addSubview(twoPic);
  auto back = actionButton(s, {4, top, 64, 44}, "返回", me, [](TQSuUserVC& h, ui::Control&) { h.goBack(); });
  back->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
  back->titleLabel()->setFont(ui::Font::systemFontOfSize(16));
  auto title = style::label(17, ui::Color::whiteColor(), true);
  title->setFrame({{80, top}, {w - 160, 44}});
  title->setTextAlignment(ui::TextAlignment::Center);
  title->setText("个人中心");
  s.addSubview(title);

  // The account card.
  userView = std::make_shared<ui::View>(cg::Rect{15, top + 52, card, 170});
  userView->setBackgroundColor(ui::Color::whiteColor());
  s.addSubview(userView);
  auto& u = *userView;
  iconView = std::make_shared<ui::ImageView>(cg::Rect{15, 16, 56, 56});
  // Half of the 56 point side, which makes the avatar a circle; the clipping on the next line is
  // what cuts the image to it.
  iconView->layer()->cornerRadius = 28;
  iconView->setClipsToBounds(true);
  u.addSubview(iconView);
  // Text starts to the right of the avatar (15 + 56 + 12 = 83) and stops 15 short of the card's
  // edge. On a 375 point screen the card is 345 wide, so textWidth is 247.
  const double text = 83, textWidth = card - text - 15;
  nickL = style::label(17, style::ink(), true);
  nickL->setFrame({{text, 14}, {textWidth, 24}});
  nickL->setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
  u.addSubview(nickL);
  vipPic = std::make_shared<ui::ImageView>(cg::Rect{text, 40, 50, 18});
  u.addSubview(vipPic);
  // The level badge takes taps: 44 high, the badge fitted in the middle.
  payPic = std::make_shared<ui::ImageView>(cg::Rect{text + 60, 27, 56, 44});
  payPic->setContentMode(ui::ViewContentMode::ScaleAspectFit);
  // Image views ignore touches by default, so without this the tap recogniser that _initUI adds
  // would never fire.
  payPic->setUserInteractionEnabled(true);
  u.addSubview(payPic);
  // Serves as the holder of the badge's offset from vipPic: setUpUI changes the constant and then
  // moves the frame itself by that amount.
  payPicLeft = ui::LayoutConstraint::constraintWithItem(payPic, ui::LayoutAttribute::Leading,
                                                        ui::LayoutRelation::Equal, vipPic,
                                                        ui::LayoutAttribute::Leading, 1, 60);
  nameL = style::label(13, style::secondary());
  // Narrowed by 56 to leave room for the copy button: with a 345 point card the label ends at 83 +
  // 191 = 274 and the button starts at 285.
  nameL->setFrame({{text, 60}, {textWidth - 56, 18}});
  nameL->setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
  u.addSubview(nameL);
  actionButton(u, {card - 60, 47, 52, 44}, "复制", me, [](TQSuUserVC& h, ui::Control&) { h.doCopy(); });
  xiaohao_nickL = style::label(13, style::secondary());
  xiaohao_nickL->setFrame({{text, 80}, {textWidth - 56, 18}});
  xiaohao_nickL->setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
  u.addSubview(xiaohao_nickL);
  auto divider = std::make_shared<ui::View>(cg::Rect{15, 104, card - 30, 0.5});
  divider->setBackgroundColor(style::separator());
  u.addSubview(divider);
  // The balances: the amount above its name; the whole column takes the tap.
  const double col = card / 4;
  // The titles, the actions and the labels below are parallel arrays read with one index, so a
  // change of order must be made in all three.
  const char* balanceTitles[] = {"平台币", "代金券", "星币", "钱包"};
  void (TQSuUserVC::*balanceActions[])() = {&TQSuUserVC::goToPtbVc, &TQSuUserVC::goToBillVc,
                                            &TQSuUserVC::goToStarsVc, &TQSuUserVC::doShowWalletVC};
  // Pointers to the label members, so that the loop's assignment fills ptbL, djqL, xinL and
  // walletL directly.
  std::shared_ptr<ui::Label>* balances[] = {&ptbL, &djqL, &xinL, &walletL};
  for (int i = 0; i < 4; ++i) {
    // Copied out of the array because the tap handler runs long after loadView's local arrays are
    // gone.
    auto action = balanceActions[i];
    auto column = actionButton(u, {i * col, 106, col, 64}, balanceTitles[i], me,
                               [action](TQSuUserVC& h, ui::Control&) { (h.*action)(); });
    column->setTitleColor(style::secondary(), ui::ControlStateNormal);
    column->setContentVerticalAlignment(ui::ControlContentVerticalAlignment::Bottom);
    column->setContentEdgeInsets({0, 0, 10, 0});
    // The amount lies on top of the button without blocking it, as labels do not take touches by
    // default.
    auto amount = style::label(17, style::ink(), true);
    amount->setFrame({{i * col + 4, 112}, {col - 8, 24}});
    amount->setTextAlignment(ui::TextAlignment::Center);
    // A large balance shrinks to fit its column.
    amount->setAdjustsFontSizeToFitWidth(true);
    amount->setMinimumScaleFactor(0.5);
    u.addSubview(amount);
    *balances[i] = amount;
  }
  // From here y is the running top of the next card, each step adding a card's height and a gap of
  // 10. The first value is top + 232, just below the account card.
  double y = top + 52 + 170 + 10;

  couponView = std::make_shared<ui::View>(cg::Rect{15, y, card, 60});
  couponView->setBackgroundColor(ui::Color::whiteColor());
  s.addSubview(couponView);
  couponMoneyL = style::label(22, style::saving(), true);
  couponMoneyL->setFrame({{15, 8}, {120, 44}});
  couponMoneyL->setAdjustsFontSizeToFitWidth(true);
  couponMoneyL->setMinimumScaleFactor(0.5);
  couponView->addSubview(couponMoneyL);
  couponNumL = style::label(13, style::secondary());
  couponNumL->setFrame({{140, 8}, {card - 250, 44}});
  couponView->addSubview(couponNumL);
  auto coupons = actionButton(*couponView, {card - 105, 8, 95, 44}, "抵扣券", me,
                              [](TQSuUserVC& h, ui::Control&) { h.goToCouponVc(); });
  coupons->setContentHorizontalAlignment(ui::ControlContentHorizontalAlignment::Right);
  coupons->titleLabel()->setFont(ui::Font::systemFontOfSize(14));
  y += 60 + 10;

  btnsView = std::make_shared<ui::View>(cg::Rect{15, y, card, 84});
  btnsView->setBackgroundColor(ui::Color::whiteColor());
  s.addSubview(btnsView);
  // Position decides the tag (10 to 13), and goToOtherVC chooses the destination by tag.
  // Reordering the menu therefore means changing that switch too, and menuImages must keep the
  // same order.
  const char* menu[] = {"游戏盒子", "我的消息", "智能客服", "我的预约"};
  const char* menuImages[] = {"tq_su_box.png", "tq_su_msg.png", "tq_su_kefu.png",
                              "tq_su_order.png"};
  for (int i = 0; i < 4; ++i) {
    auto b = std::make_shared<ui::Button>(cg::Rect{i * col, 2, col, 80});
    // The buttons get no tap handler here; viewDidLayoutSubviews finds them again by this tag and
    // connects them there.
    b->setTag(10 + i);
    b->setTitle(std::string(menu[i]), ui::ControlStateNormal);
    b->setTitleColor(style::ink(), ui::ControlStateNormal);
    b->titleLabel()->setFont(ui::Font::systemFontOfSize(13));
    b->setImage(TQColor::sdkImageNamed(menuImages[i]), ui::ControlStateNormal);
    btnsView->addSubview(b);
  }
  // The unread count: a red badge at the top right of the messages icon.
  msgNumL = style::label(11, ui::Color::whiteColor(), true);
  // Placed from the middle of the second column, which is the messages button: with a 345 point
  // card col is 86.25, so the badge starts at 129.375 + 6 = 135.375.
  msgNumL->setFrame({{col + col / 2 + 6, 8}, {20, 18}});
  msgNumL->setTextAlignment(ui::TextAlignment::Center);
  msgNumL->setBackgroundColor(XTExtention::colorWithHexString("#D32F2F"));
  msgNumL->layer()->cornerRadius = 9;
  msgNumL->setClipsToBounds(true);
  msgNumL->setAdjustsFontSizeToFitWidth(true);
  msgNumL->setMinimumScaleFactor(0.6);
  // Stays hidden until a reply brings an unread count of at least 1.
  msgNumL->setHidden(true);
  btnsView->addSubview(msgNumL);
  y += 84 + 10;

  // The account rows: a title at the left, the state at the right before an arrow; the row is
  // the button.
  constexpr double kRow = 46;
  // Draws the title of one row and, from the second row on, a separator along the row's top edge,
  // so the card shows no line at its very top. The label is returned for rows whose title changes
  // later.
  auto row = [&](ui::View& parent, int index, const std::string& name) {
    if (index > 0) {
      auto line = std::make_shared<ui::View>(cg::Rect{15, index * kRow, card - 15, 0.5});
      line->setBackgroundColor(style::separator());
      parent.addSubview(line);
    }
    auto l = style::label(15, style::ink());
    l->setFrame({{15, index * kRow + 1}, {120, 44}});
    l->setText(name);
    parent.addSubview(l);
    return l;
  };
  auto arrow = [&](ui::View& parent, int index) {
    auto a = std::make_shared<ui::ImageView>(cg::Rect{card - 23, index * kRow + 16, 8, 14});
    a->setImage(TQColor::sdkImageNamed("tav_pay_rightArrow.png"));
    parent.addSubview(a);
  };
  // Right-aligned and ending at card - 32, which leaves 9 points before the arrow at card - 23.
  // Cutting at the head keeps the end of a long value visible.
  auto value = [&](ui::View& parent, int index) {
    auto v = style::label(14, style::secondary());
    v->setFrame({{140, index * kRow + 1}, {card - 140 - 32, 44}});
    v->setTextAlignment(ui::TextAlignment::Right);
    v->setLineBreakMode(ui::LineBreakMode::ByTruncatingHead);
    parent.addSubview(v);
    return v;
  };
  infoView = std::make_shared<ui::View>(cg::Rect{15, y, card, 4 * kRow});
  infoView->setBackgroundColor(ui::Color::whiteColor());
  s.addSubview(infoView);
  auto& info = *infoView;
  // Kept in a member, unlike the other row titles, because setIsBang rewords it when a phone is
  // bound or unbound.
  mobileTitleL = row(info, 0, "手机绑定");
  mobileL = value(info, 0);
  // Also the state shown until the first reply; showForgetView compares the label with this exact
  // text.
  mobileL->setText("去绑定");
  row(info, 1, "修改密码");
  row(info, 2, "实名认证");
  rzL = value(info, 2);
  rzL->setText("未认证");
  row(info, 3, "小号管理");
  // Same order as the four rows above: phone, password, real name, sub-accounts.
  void (TQSuUserVC::*rowActions[])() = {&TQSuUserVC::showBangView, &TQSuUserVC::showForgetView,
                                        &TQSuUserVC::goToRz, &TQSuUserVC::goToSubNameVC};
  for (int i = 0; i < 4; ++i) {
    arrow(info, i);
    auto action = rowActions[i];
    // An untitled button over the whole row, added after the labels and the arrow so that it lies
    // on top and takes the tap wherever the row is touched.
    actionButton(info, {0, i * kRow + 1, card, 44}, "", me,
                 [action](TQSuUserVC& h, ui::Control&) { (h.*action)(); });
  }
  y += 4 * kRow + 10;

  // Two switch rows of 46 and 64 for the logout button: 8 above it, 44 for the button and 12
  // below, 156 in all.
  setView = std::make_shared<ui::View>(cg::Rect{15, y, card, 2 * kRow + 64});
  setView->setBackgroundColor(ui::Color::whiteColor());
  s.addSubview(setView);
  row(*setView, 0, "自动登录");
  row(*setView, 1, "悬浮窗");
  // The pictures are tied to the control states, so the rest of the code only flips the selected
  // state to redraw a switch.
  auto switchButton = [&](int index) {
    auto b = std::make_shared<ui::Button>(cg::Rect{card - 75, index * kRow + 1, 60, 44});
    b->setImage(TQColor::sdkImageNamed("tq_su_switch0.png"), ui::ControlStateNormal);
    b->setImage(TQColor::sdkImageNamed("tq_su_switch1.png"), ui::ControlStateSelected);
    setView->addSubview(b);
    return b;
  };
  autoLoginBtn = switchButton(0);
  TQLoginNibParts::onTap<TQSuUserVC>(autoLoginBtn, me, [](TQSuUserVC& h, ui::Control& c) {
    h.doAutoLoginBtnClick(static_cast<ui::Button&>(c));
  });
  suspendStatusBtn = switchButton(1);
  TQLoginNibParts::onTap<TQSuUserVC>(suspendStatusBtn, me, [](TQSuUserVC& h, ui::Control& c) {
    h.doShowOrHideSuspenBtn(static_cast<ui::Button&>(c));
  });
  auto logout = mainButton(*setView, {15, 2 * kRow + 8, card - 30, 44}, "注销登录");
  logout->layer()->cornerRadius = 22;
  TQLoginNibParts::onTap<TQSuUserVC>(logout, me, [](TQSuUserVC& h, ui::Control&) { h.doLogout(); });
  y += 2 * kRow + 64 + 10;

  versionL = style::label(12, style::secondary());
  versionL->setFrame({{15, y}, {card, 20}});
  versionL->setTextAlignment(ui::TextAlignment::Center);
  s.addSubview(versionL);
  // Room to scroll the last card above the tab bar.
  const double bottom = ui::TabBar::kHeight + ui::Screen::mainScreen()->safeAreaInsets().bottom;
  // Version label of 20, a margin of 16, then the height of the tab bar and the bottom safe area.
  // With the cards above, y is top + 756 here, so the content is top + 792 + bottom high.
  scrollView->setContentSize({w, y + 20 + 16 + bottom});
  // The base class must be named: this class has a member called setView, the settings card, which
  // hides the inherited method. The call comes last, when the tree is complete.
  ui::ViewController::setView(root);
}

void TQSuUserVC::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  _initUI();
}

void TQSuUserVC::_initUI() {
  // The frames already allow for the status bar and the tab bar. An automatic inset would be added
  // on top of that and push the header down.
  scrollView->contentInsetAdjustmentBehavior = ui::ScrollViewContentInsetAdjustmentBehavior::Never;
  versionL->setText(TQApi::kSdkVersion);
  onePic->setImage(TQColor::imageWithColor(XTExtention::colorWithHexString("#6036E7")));
  // The switch shows the floating window as it is now.
  suspendStatusBtn->setSelected(!ShareVale::sharedInstance()->isHideSuspend);
  // ShareVale keeps the negative (not auto login), while a selected switch means on, hence the
  // inversion here and in doAutoLoginBtnClick.
  autoLoginBtn->setSelected(!ShareVale::sharedInstance()->isNotAutoLogin());
  // The recogniser belongs to a view that this page owns, so a strong capture would form a cycle
  // and keep the page alive.
  std::weak_ptr<TQSuUserVC> weak = std::static_pointer_cast<TQSuUserVC>(self());
  payPic->addGestureRecognizer(
      std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
        if (auto me = weak.lock()) me->goToWebVc();
      }));
  loadData();
}

void TQSuUserVC::viewWillAppear(bool animated) {
  ui::ViewController::viewWillAppear(animated);
  if (auto navigation = navigationController()) navigation->setNavigationBarHidden(true, animated);
  // Despite its name, isFirst is true once the page has appeared before. The first appearance only
  // sets it, because _initUI has just started a load; later ones, such as a return from a pushed
  // screen, fetch fresh balances.
  if (isFirst) {
    loadData();
  } else {
    isFirst = true;
  }
}

void TQSuUserVC::viewWillDisappear(bool animated) {
  ui::ViewController::viewWillDisappear(animated);
  // Undoes the hiding in viewWillAppear, so that a screen pushed from here has its navigation bar.
  if (auto navigation = navigationController()) navigation->setNavigationBarHidden(false, animated);
}

void TQSuUserVC::viewDidLayoutSubviews() {
  ui::ViewController::viewDidLayoutSubviews();
  // Layout passes can come many times in a page's life; the flag keeps the shadows and the tap
  // handlers to a single setup.
  if (isLayout) return;
  isLayout = true;
  Extension::setShadowWithCornerRadius(*userView, 10, 3, {0, 2});
  for (const auto& v : {couponView, btnsView, infoView, setView})
    Extension::setShadowWithRadius(*v, 10);
  auto me = std::static_pointer_cast<TQSuUserVC>(self());
  // The tags given out in loadView. A tag without a button is skipped rather than ending the loop.
  for (long tag = 10; tag <= 13; ++tag) {
    auto button = std::dynamic_pointer_cast<ui::Button>(btnsView->viewWithTag(tag));
    if (!button) continue;
    TQLoginNibParts::onTap<TQSuUserVC>(button, me, [](TQSuUserVC& h, ui::Control& c) {
      h.goToOtherVC(static_cast<ui::Button&>(c));
    });
    TQImageTitleSpacing::layoutButtonWithEdgeInsetsStyle(*button, TQImageTitleSpacing::Top, 4);
  }
}

// Asks for the page's data for the current user, game and sub-account. Any answer other than a
// success leaves dic and the labels as they were and shows a message, so the page keeps its last
// good data.
void TQSuUserVC::loadData() {
  auto share = ShareVale::sharedInstance();
  ns::Dictionary d;
  d.setObject("username", share->userName());
  d.setObject("appid", TQValueText::value(share->appID()));
  d.setObject("gid", TQValueText::value(share->gameID()));
  d.setObject("xiaohao_id", share->xiaohao_id);
  d.setObject("cpsId", TQValueText::value(share->chanelid()));
  std::weak_ptr<TQSuUserVC> weak = std::static_pointer_cast<TQSuUserVC>(self());
  NetWorkManager::sharedInstance()->PostCouponURL(
      "sdkhomexiaov2/index", ns::Value(std::move(d)),
      [weak](const ns::Value& reply) {
        // The page may be gone by the time the reply arrives; the weak pointer then makes the
        // reply a no-op.
        auto me = weak.lock();
        if (!me) return;
        if (reply["a"].intValue() == 1) {
          const ns::Value& c = reply["c"];
          // Stored before setUpUI, which reads from dic. Anything but a dictionary is replaced by
          // an empty one, so that lookups by key still have a dictionary to work on.
          me->dic = c.isDictionary() ? c : ns::Value(ns::Dictionary{});
          me->setUpUI();
        } else {
          KPTMessage::showMessage(TQValueText::text(reply["b"]), me->view());
        }
      },
      [weak](const ns::ErrorPtr&) {
        if (auto me = weak.lock()) toast("服务器错误", me->view());
      });
}

// Writes the last good reply into the views. It can run many times, so both branches of each
// choice set the state in full instead of relying on what an earlier reply left behind.
void TQSuUserVC::setUpUI() {
  const ns::Value& info = uinfo();
  TQExtension::setGameIconWithUrlStr(iconView, textOrEmpty(info["avatar"]), "tq_noPic.png");
  const std::string vip = textOrEmpty(info["vippic"]);
  if (!vip.empty()) {
    vipPic->setHidden(false);
    TQExtension::setGameIconWithUrlStr(vipPic, vip, "");
    // With a VIP badge the level badge stands 60 from its left edge, at 83 + 60 = 143; without one
    // it moves left to 83 + 5 = 88, into the space left free.
    payPicLeft->constant = 60;
  } else {
    vipPic->setHidden(true);
    payPicLeft->constant = 5;
  }
  // No solver: the badge follows its leading constant.
  payPic->setFrame({{vipPic->frame().origin.x + payPicLeft->constant, payPic->frame().origin.y},
                    payPic->frame().size});
  TQExtension::setGameIconWithUrlStr(payPic, textOrEmpty(info["paypic"]), "");
  xiaohao_nickL->setText("小号名：" + textOrEmpty(ShareVale::sharedInstance()->xiaohao_nickName));
  const std::string nick = textOrEmpty(info["nicename"]);
  // A user without a nickname gets a placeholder word instead of an empty line.
  nickL->setText(nick.empty() ? "昵称" : nick);
  nameL->setText("账号：" + textOrEmpty(info["user_login"]));
  ptbL->setText(textOrEmpty(info["money"]));
  djqL->setText(textOrEmpty(info["djq"]));
  xinL->setText(textOrEmpty(info["starcoin"]));
  // In double: single precision shows wrong cents from 131072 up.
  walletL->setText(ns::format("%.2f", info["wallet"].doubleValue()));
  // These two set the flags as well as the labels, so a reload also corrects what the rows do when
  // tapped.
  setIsBang(info["ismobile"].boolValue());
  setIsRz(info["id_card"].boolValue());
  const ns::Value& coupon = dic["coupon"];
  couponMoneyL->setAttributedText(URLEncode::getPriceAttribute(
      "￥" + textOrEmpty(coupon["money"]), ui::Font::systemFontOfSize(14, ui::FontWeight::Medium)));
  couponNumL->setText("共" + textOrEmpty(coupon["count"]) + "张");
  const ns::Value& unread = info["weidu"];
  if (unread.intValue() < 1) {
    msgNumL->setHidden(true);
  } else {
    msgNumL->setHidden(false);
    msgNumL->setText(textOrEmpty(unread));
  }
}

// Sets the flag and the row together: title, value and colour. The number comes from uinfo(), so a
// caller that knows a newer one must write it to mobileL afterwards, as the bind form's block
// does.
void TQSuUserVC::setIsBang(bool bound) {
  isBang_ = bound;
  if (bound) {
    mobileTitleL->setText("更换手机号");
    mobileL->setText(textOrEmpty(uinfo()["mobile"]));
    mobileL->setTextColor(darkGrey());
  } else {
    mobileTitleL->setText("手机绑定");
    mobileL->setText("去绑定");
    mobileL->setTextColor(XTExtention::colorWithHexString("#999999"));
  }
}

void TQSuUserVC::setIsRz(bool verified) {
  isRz_ = verified;
  rzL->setText(verified ? "已认证" : "未认证");
  rzL->setTextColor(verified ? darkGrey() : XTExtention::colorWithHexString("#999999"));
}

// Accepts nullptr and does nothing, which lets callers pass on the result of scene() unchecked.
// Without a navigation controller the tap has no effect either.
void TQSuUserVC::push(const ui::ViewControllerPtr& screen) {
  if (!screen) return;
  if (auto navigation = navigationController()) navigation->pushViewController(screen, true);
}

// Returns nullptr when the storyboard or the scene is missing and records the identifier. Repeated
// attempts are recorded again, so the list may hold duplicates.
ui::ViewControllerPtr TQSuUserVC::scene(const std::string& identifier) {
  auto board = ui::Storyboard::storyboardWithName("TQSuTabBarVC");
  auto screen = board ? board->instantiateViewControllerWithIdentifier(identifier) : nullptr;
  if (!screen) unroutedScenes.push_back(identifier);
  return screen;
}

// One screen serves three ledgers, told apart by the flags: (true, false) from goToPtbVc, (false,
// false) from goToBillVc and (false, true) from goToStarsVc. They are set before the screen is
// pushed.
ui::ViewControllerPtr TQSuUserVC::billVC(bool isPtb, bool isStars) {
  auto screen = scene("TQSuBillVC");
  if (auto bill = std::dynamic_pointer_cast<TQSuBillVC>(screen)) {
    bill->setIsPtb(isPtb);
    bill->setIsStars(isStars);
  }
  return screen;
}

ui::ViewControllerPtr TQSuUserVC::msgVC() {
  auto messages = std::make_shared<TQUserMsgVC>();
  std::weak_ptr<TQSuUserVC> weak = std::static_pointer_cast<TQSuUserVC>(self());
  // Each call of the block lowers the badge by one through refreshMsgNum, without asking the
  // server. The page is held weakly, so the message screen does not keep it alive.
  messages->setRefreshBlock([weak] {
    if (auto me = weak.lock()) me->refreshMsgNum();
  });
  return messages;
}

ui::ViewControllerPtr TQSuUserVC::orderVC() { return std::make_shared<TQSuOrderVC>(); }

ui::ViewControllerPtr TQSuUserVC::couponVC() { return scene("TQSuCouponVC"); }

void TQSuUserVC::goToOtherVC(const ui::Button& sender) {
  switch (sender.tag()) {
    case 10: {
      // Leaves for the box app; nothing is pushed.
      const std::string box = textOrEmpty(ShareVale::sharedInstance()->iosWapBoxUrl);
      // A text that does not parse as a URL gives nullptr, and the tap then does nothing.
      if (auto address = ns::Url::URLWithString(box))
        ui::Application::sharedApplication()->openURL(address->absoluteString());
      break;
    }
    case 11:
      push(msgVC());
      break;
    case 12: {
      auto page = TQSuWebVC::instantiate();
      if (!page) break;
      page->name = "智能客服";
      page->url = chatPageUrl();
      page->isShowSuperVc = true;
      push(page);
      break;
    }
    // Tag 13, the bookings button, lands here, as would any tag added without a case of its own.
    default:
      push(orderVC());
      break;
  }
}

void TQSuUserVC::goToWebVc() {
  auto page = TQSuWebVC::instantiate();
  if (!page) return;
  page->name = "用户头衔等级说明";
  page->url = TQApi::apiBase() + "Agreement/tx";
  page->isShowSuperVc = true;
  push(page);
}

// The wallet screen makes no request from here; it is handed the user data already loaded, before
// the push.
void TQSuUserVC::doShowWalletVC() {
  auto wallet = std::dynamic_pointer_cast<TQSuWalletVC>(scene("TQSuWalletVC"));
  if (!wallet) return;
  wallet->dataDic = uinfo();
  push(wallet);
}

void TQSuUserVC::goToPtbVc() { push(billVC(true, false)); }
void TQSuUserVC::goToBillVc() { push(billVC(false, false)); }
void TQSuUserVC::goToStarsVc() { push(billVC(false, true)); }
void TQSuUserVC::goToCouponVc() { push(couponVC()); }

void TQSuUserVC::goToSubNameVC() {
  // Must come before scene(), which can only find the sub-account screen once it is registered.
  TQSuSubNameVC::registerScene();
  auto screen = std::dynamic_pointer_cast<TQSuSubNameVC>(scene("TQSuSubNameVC"));
  if (!screen) return;
  screen->iconUrl = textOrEmpty(uinfo()["avatar"]);
  std::weak_ptr<TQSuUserVC> weak = std::static_pointer_cast<TQSuUserVC>(self());
  // Passes a logout on to this page's own logoutBlock, read at the moment of the call, so a block
  // set or replaced later is still honoured.
  screen->logoutBlock = [weak] {
    auto me = weak.lock();
    if (me && me->logoutBlock) me->logoutBlock();
  };
  push(screen);
}

// Made on first use with the frame the page has then, and reused for each overlay. The black is at
// 20 percent, so the page shows through.
const std::shared_ptr<ui::View>& TQSuUserVC::coverView() {
  if (!coverView_) {
    coverView_ = std::make_shared<ui::View>(view()->frame());
    coverView_->setBackgroundColor(ui::Color::colorWithRed(0, 0, 0, 0.2));
  }
  return coverView_;
}

namespace {
// Registers the nib if it is not there yet and loads the view from it; if that fails, a
// default-constructed view is returned. The result is therefore never null, and the getters below
// use it unchecked.
template <typename T>
std::shared_ptr<T> overlayFromNib(const char* name, void (*registerNib)()) {
  if (!ui::Nib::hasNib(name)) registerNib();
  auto loaded = Extension::ViewFromXib<T>(name);
  return loaded ? loaded : std::make_shared<T>();
}
}  // namespace

// The centre is computed in the cover's own bounds because the overlay becomes its child. The
// cover is added to the page last, which puts it above the scroll view.
void TQSuUserVC::showOverlay(const std::shared_ptr<ui::View>& overlay) {
  const auto& cover = coverView();
  overlay->setCenter({cover->bounds().size.width / 2, cover->bounds().size.height / 2});
  cover->addSubview(overlay);
  view()->addSubview(cover);
}

const std::shared_ptr<TQLoginRzView>& TQSuUserVC::rzView() {
  if (!rzView_)
    rzView_ = overlayFromNib<TQLoginRzView>("TQLoginRzView", &TQLoginRzView::registerNib);
  return rzView_;
}

const std::shared_ptr<TQSuForgetView>& TQSuUserVC::forgetView() {
  if (!forgetView_)
    forgetView_ = overlayFromNib<TQSuForgetView>("TQSuForgetView", &TQSuForgetView::registerNib);
  return forgetView_;
}

// Built and wired once, then reused, so the block must find the page through a weak pointer: the
// page owns the form, and a strong one would be a cycle.
const std::shared_ptr<TQSuBangView>& TQSuUserVC::bangView() {
  if (!bangView_) {
    bangView_ = overlayFromNib<TQSuBangView>("TQSuBangView", &TQSuBangView::registerNib);
    std::weak_ptr<TQSuUserVC> weak = std::static_pointer_cast<TQSuUserVC>(self());
    bangView_->backBlock = [weak](const std::string& masked) {
      auto me = weak.lock();
      if (!me) return;
      toast("绑定成功", me->view());
      me->setIsBang(true);
      // After setIsBang, not before: that call fills the label from uinfo(), which still holds the
      // data from before the binding.
      me->mobileL->setText(masked);
    };
  }
  return bangView_;
}

// A successful unbinding puts the row back to its unbound state at once, so the next tap on it
// opens the bind form.
const std::shared_ptr<TQSuJieView>& TQSuUserVC::jieView() {
  if (!jieView_) {
    jieView_ = overlayFromNib<TQSuJieView>("TQSuJieView", &TQSuJieView::registerNib);
    std::weak_ptr<TQSuUserVC> weak = std::static_pointer_cast<TQSuUserVC>(self());
    jieView_->backBlock = [weak] {
      auto me = weak.lock();
      if (!me) return;
      toast("解绑成功", me->view());
      me->setIsBang(false);
    };
  }
  return jieView_;
}

// One web page shared by the details and the reward screens; whoever shows it has to set the name,
// the address and the show-more flag each time, or the previous use would show through.
const std::shared_ptr<TQLoginWebView>& TQSuUserVC::webView() {
  if (!webView_)
    webView_ = overlayFromNib<TQLoginWebView>("TQLoginWebView", &TQLoginWebView::registerNib);
  return webView_;
}

// A bound phone is changed in two steps: the row first opens the unbind form, and once that
// succeeds the next tap opens the bind form.
void TQSuUserVC::showBangView() {
  if (isBang_) {
    showOverlay(jieView());
  } else {
    showOverlay(bangView());
  }
}

void TQSuUserVC::showForgetView() {
  // The test is on the label's text, not on isBang_, so the wording here, in loadView and in
  // setIsBang must stay identical. Before the first reply the label has its initial text, so the
  // password form stays shut then too.
  if (mobileL->text() == "去绑定") {
    toast("请先绑定手机号", view());
    return;
  }
  forgetView()->isShowCover = true;
  showOverlay(forgetView());
}

// Once verified, the row does nothing. The form is cached, and its blocks are set anew at each
// opening, with the page held weakly.
void TQSuUserVC::goToRz() {
  if (isRz_) return;
  const auto& form = rzView();
  form->isShowCover = true;
  std::weak_ptr<TQSuUserVC> weak = std::static_pointer_cast<TQSuUserVC>(self());
  form->rzBlock = [weak] {
    auto me = weak.lock();
    if (!me) return;
    toast("认证成功", me->view());
    me->setIsRz(true);
  };
  form->goToDetail = [weak] {
    if (auto me = weak.lock()) me->goToDetailWebVc();
  };
  form->goToReceive = [weak](const std::string& url) {
    if (auto me = weak.lock()) me->goToReceiveWebVcWithUrl(url);
  };
  showOverlay(form);
}

void TQSuUserVC::goToDetailWebVc() {
  const auto& page = webView();
  page->setName("防沉迷系统详情");
  page->setUrl(TQApi::apiBase() + "Agreement/Information2");
  page->setIsShowMore(false);
  // The page covers the real-name form exactly and is added inside it, so the form is still there
  // underneath.
  page->setFrame(rzView()->bounds());
  rzView()->addSubview(page);
}

void TQSuUserVC::goToReceiveWebVcWithUrl(const std::string& url) {
  const auto& page = webView();
  page->setName("实名奖励领取");
  page->setUrl(url);
  page->setIsShowMore(true);
  page->setFrame(rzView()->bounds());
  rzView()->addSubview(page);
}

// Puts two lines on the pasteboard: the account with its label, then the bare sub-account name.
// The message follows 0.1 seconds later, if the page still exists.
void TQSuUserVC::doCopy() {
  dev::Pasteboard::generalPasteboard()->setString(
      "账号：" + textOrEmpty(uinfo()["user_login"]) + "\n" +
      textOrEmpty(ShareVale::sharedInstance()->xiaohao_nickName));
  std::weak_ptr<TQSuUserVC> weak = std::static_pointer_cast<TQSuUserVC>(self());
  ns::dispatchMainAfter(ns::fromSeconds(0.1), [weak] {
    if (auto me = weak.lock()) toast("账号复制成功", me->view());
  });
}

// Flips the switch first and stores the inverse of the new state: a tap on a lit switch deselects
// it and stores true for not auto login.
void TQSuUserVC::doAutoLoginBtnClick(ui::Button& sender) {
  sender.setSelected(!sender.isSelected());
  ShareVale::sharedInstance()->setIsNotAutoLogin(!sender.isSelected());
}

void TQSuUserVC::doShowOrHideSuspenBtn(ui::Button& sender) {
  if (!sender.isSelected()) {
    // Back on only in the switch: the button returns after the game restarts.
    sender.setSelected(true);
    return;
  }
  // The switch stays on while the question is open. Only the confirming action turns it off and
  // sets isHideSuspend, so cancelling needs no handler.
  auto alert = ui::AlertController::alertControllerWithTitle(
      "温馨提示", "确定关闭悬浮窗？关闭后需要重新启动游戏才能显示悬浮窗",
      ui::AlertControllerStyle::Alert);
  std::weak_ptr<TQSuUserVC> weak = std::static_pointer_cast<TQSuUserVC>(self());
  alert->addAction(ui::AlertAction::actionWithTitle(
      "确定", ui::AlertActionStyle::Default, [weak](ui::AlertAction&) {
        auto me = weak.lock();
        if (!me) return;
        me->suspendStatusBtn->setSelected(false);
        ShareVale::sharedInstance()->isHideSuspend = true;
      }));
  alert->addAction(ui::AlertAction::actionWithTitle("取消", ui::AlertActionStyle::Cancel, nullptr));
  presentViewController(alert, true, nullptr);
}

void TQSuUserVC::doLogout() {
  if (logoutBlock) logoutBlock();
}

void TQSuUserVC::goBack() {
  if (backBlock) backBlock();
}

// Takes the count from the badge's own text and lowers it by one: \"3\" becomes \"2\", while \"1\"
// becomes \"0\" and the badge is hidden. The next successful load replaces this local count with
// the server's.
void TQSuUserVC::refreshMsgNum() {
  const int n = ns::Value(msgNumL->text()).intValue();
  msgNumL->setText(std::to_string(n - 1));
  if (n <= 1) msgNumL->setHidden(true);
}
