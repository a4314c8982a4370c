/*
 * Builds the top-up screen in code and takes one payment at a time through its states. doPay
 * settles the amount, sets paying_, numbers the top-up and calls the subclass's payOrder, which
 * goes on through orderFailed, payByPaylane or payByWeChat; all three take the HUD down. On the
 * Paylane road paying_ stays set until the provider answers or walletSilent gives up, while the
 * WeChat road clears it before its page opens. The Paylane callbacks carry the number of their
 * top-up, so a late one cannot end a newer payment.
 */
#include "platformsdk/usercenter/TQSuRechargeVC.h"

#include <cstdlib>

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NumberText.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Screen.h"
#include "platformsdk/core/NSObject+TQPayAPI.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/core/TQLoginNibParts.h"
#include "platformsdk/core/TQPayPlug.h"
#include "platformsdk/core/TQValueText.h"
#include "platformsdk/uikit/KPTMessage.h"
#include "platformsdk/uikit/NSString+URLEncode.h"
#include "platformsdk/uikit/TQProgressHUD.h"
#include "platformsdk/uikit/UIColor+XTExtention.h"
#include "platformsdk/uikit/UIImage+TQColor.h"
#include "platformsdk/uikit/UIImageView+TQExtension.h"
#include "platformsdk/uikit/UIView+Extension.h"

namespace {

// The position ties an amount to its button, whose tag is 10 plus the index. The button loop in
// loadView and the tags 10 to 15 in _initUI count on six entries, so a change here must reach
// both.
const char* const kPrices[] = {"10", "30", "50", "100", "500", "1000"};
// A tap while the previous top-up is still on its way.
constexpr const char* kTopUpPending = "上一笔订单尚未完成";

cg::Color accent() { return XTExtention::colorWithHexString("#6137E7"); }
cg::Color grey() { return ui::Color::colorWithRed(220 / 255.0, 220 / 255.0, 220 / 255.0, 1); }

}  // namespace

TQSuRechargeVC::~TQSuRechargeVC() {
  // The provider's own page for a top-up still out closes with the screen that asked for it; the
  // answer it gives then finds no screen and is only logged.
  if (paying_ && TQPayPlug::providerShowsOwnPage())
    TQPayPlug::sharedInstance()->endPayment(handed_);
}

void TQSuRechargeVC::loadView() {
  using namespace TQLoginNibParts;
  auto me = std::static_pointer_cast<TQSuRechargeVC>(self());
  const cg::Rect screen = ui::Screen::mainScreen()->bounds();
  const double w = screen.size.width;
  auto root = std::make_shared<ui::View>(screen);
  root->setBackgroundColor(ui::Color::whiteColor());

  iconView = std::make_shared<ui::ImageView>(cg::Rect{15, 80, 50, 50});
  root->addSubview(iconView);
  nameL = label(*root, {75, 80, w - 90, 24}, "", 15);
  ptbL = label(*root, {75, 106, w - 90, 24}, "", 15);

  moneyView = std::make_shared<ui::View>(cg::Rect{15, 145, w - 30, 190});
  root->addSubview(moneyView);
  priceView = std::make_shared<ui::View>(cg::Rect{0, 0, w - 30, 130});
  moneyView->addSubview(priceView);
  // Three columns share the card's width less four gaps of 10. With w = 375 a cell is (345 - 40) /
  // 3, about 101.7, and the third one ends at 335, leaving the last gap of 10.
  const double cell = (w - 30 - 40) / 3;
  for (int i = 0; i < 6; ++i) {
    // i % 3 picks the column and i / 3 the row: i = 4 lands in the middle of the second row at y
    // 70, with tag 14 and the title "500".
    auto button = std::make_shared<ui::Button>(
        cg::Rect{10 + (i % 3) * (cell + 10), 10 + (i / 3) * 60.0, cell, 50});
    button->setTag(10 + i);
    button->setTitle(std::string(kPrices[i]), ui::ControlStateNormal);
    button->layer()->borderWidth = 1;
    button->layer()->cornerRadius = 6;
    button->setTitleColor(ui::Color::colorWithWhite(0.2, 1), ui::ControlStateNormal);
    onTap<TQSuRechargeVC>(button, me, [](TQSuRechargeVC& vc, ui::Control& c) {
      vc.doSelectedPriceBtn(static_cast<ui::Button&>(c));
    });
    priceView->addSubview(button);
  }
  priceF = field(*moneyView, {10, 138, w - 50, 44}, "请输入充值金额");
  // The delegate call on editing is what drops the chosen preset, and doPay depends on that to
  // know it must read this field.
  priceF->setDelegate(me);

  plnView = std::make_shared<ui::View>(cg::Rect{15, 350, w - 30, 50});
  root->addSubview(plnView);
  paylaneIcon = std::make_shared<ui::ImageView>(cg::Rect{w - 70, 15, 20, 20});
  plnView->addSubview(paylaneIcon);
  paylaneBtn = std::make_shared<ui::Button>(cg::Rect{0, 0, w - 30, 50});
  paylaneBtn->setTitle(std::string("Paylane支付"), ui::ControlStateNormal);
  plnView->addSubview(paylaneBtn);
  wxView = std::make_shared<ui::View>(cg::Rect{15, 410, w - 30, 50});
  root->addSubview(wxView);
  wxIcon = std::make_shared<ui::ImageView>(cg::Rect{w - 70, 15, 20, 20});
  wxView->addSubview(wxIcon);
  wxBtn = std::make_shared<ui::Button>(cg::Rect{0, 0, w - 30, 50});
  wxBtn->setTitle(std::string("微信支付"), ui::ControlStateNormal);
  wxView->addSubview(wxBtn);
  for (const auto& b : {paylaneBtn, wxBtn}) {
    b->setTitleColor(ui::Color::colorWithWhite(0.2, 1), ui::ControlStateNormal);
    b->setTitleColor(XTExtention::colorWithHexString("#6137E7"), ui::ControlStateSelected);
  }
  for (const auto& b : {paylaneBtn, wxBtn})
    onTap<TQSuRechargeVC>(b, me, [](TQSuRechargeVC& vc, ui::Control& c) {
      vc.payTypeBtnClick(static_cast<ui::Button&>(c));
    });
  // Paylane starts as the chosen channel; this state and both icons must agree with nowBtn, which
  // _initUI points at the same button.
  paylaneBtn->setSelected(true);
  paylaneIcon->setImage(TQColor::sdkImageNamed("tav_pay_btnSelectedBg.png"));
  wxIcon->setImage(TQColor::sdkImageNamed("tav_pay_btnNormalBg.png"));

  payBtn = mainButton(*root, {15, 480, w - 30, 44}, "立即支付");
  onTap<TQSuRechargeVC>(payBtn, me, [](TQSuRechargeVC& vc, ui::Control&) { vc.doPay(); });
  setView(root);
}

void TQSuRechargeVC::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  _initUI();
}

// Runs from viewDidLoad, when loadView has already made the views. An override calls this one
// first and then adds its own content.
void TQSuRechargeVC::_initUI() {
  navigationItem()->setTitle(navigationTitle());
  for (long tag = 10; tag <= 15; ++tag)
    if (auto b = priceView->viewWithTag(tag))
      b->layer()->borderColor = tag == 10 ? accent() : grey();
  TQExtension::setGameIconWithUrlStr(iconView, TQValueText::textOrEmpty(dataDic["avatar"]),
                                     "tq_noPic.png");
  nameL->setText(TQValueText::textOrEmpty(ShareVale::sharedInstance()->userName()));
  nowBtn = paylaneBtn;
  pricesArr.assign(std::begin(kPrices), std::end(kPrices));
  // Amount, chosen button and accent border must name the same preset: tag 10 is index 0, which is
  // "10".
  money = "10";
  priceBtn = std::dynamic_pointer_cast<ui::Button>(priceView->viewWithTag(10));
}

void TQSuRechargeVC::viewWillLayoutSubviews() {
  ui::ViewController::viewWillLayoutSubviews();
  // Layout runs many times, but the shadows are to be put on the cards once, at the first pass.
  if (isLayout) return;
  isLayout = true;
  for (const auto& card : {moneyView, plnView, wxView})
    Extension::setShadowWithCornerRadius(*card, 5, 5, {0, 0});
}

void TQSuRechargeVC::touchesBegan(const ui::Touches& touches, const ui::Event* event) {
  ui::ViewController::touchesBegan(touches, event);
  view()->endEditing(true);
}

void TQSuRechargeVC::markChosen(const std::shared_ptr<ui::Button>& button, bool chosen) {
  // Null is accepted because priceBtn is empty while the free field is in use.
  if (button) button->layer()->borderColor = chosen ? accent() : grey();
}

void TQSuRechargeVC::doSelectedPriceBtn(ui::Button& sender) {
  if (priceF->isFirstResponder()) priceF->resignFirstResponder();
  if (!priceF->text().empty()) priceF->setText("");
  auto previous = priceBtn.lock();
  // A second tap on the chosen amount changes nothing. Once the free field has been used priceBtn
  // is empty, so even the amount chosen before counts as new and gets its accent border back.
  if (previous.get() == &sender) return;
  auto chosen = std::static_pointer_cast<ui::Button>(sender.shared_from_this());
  markChosen(chosen, true);
  markChosen(previous, false);
  priceBtn = chosen;
  // Undoes the tag offset: tag 13 gives index 3 and so "100". A tag outside the list leaves money
  // as it was.
  const long index = sender.tag() - 10;
  if (index >= 0 && index < static_cast<long>(pricesArr.size())) money = pricesArr[index];
}

void TQSuRechargeVC::textFieldDidBeginEditing(ui::TextField&) {
  // An empty priceBtn is how doPay knows to read the typed text; money keeps its former value
  // until then.
  markChosen(priceBtn.lock(), false);
  priceBtn.reset();
}

std::optional<bool> TQSuRechargeVC::textFieldShouldReturn(ui::TextField& textField) {
  textField.resignFirstResponder();
  return true;
}

void TQSuRechargeVC::payTypeBtnClick(ui::Button& sender) {
  auto previous = nowBtn.lock();
  // Returning here keeps exactly one channel selected, as a tap on the current one would otherwise
  // select it and then deselect it again.
  if (previous.get() == &sender) return;
  sender.setSelected(true);
  if (previous) previous->setSelected(false);
  const bool paylane = &sender == paylaneBtn.get();
  paylaneIcon->setImage(
      TQColor::sdkImageNamed(paylane ? "tav_pay_btnSelectedBg.png" : "tav_pay_btnNormalBg.png"));
  wxIcon->setImage(
      TQColor::sdkImageNamed(paylane ? "tav_pay_btnNormalBg.png" : "tav_pay_btnSelectedBg.png"));
  // isPaylane() compares this pointer with paylaneBtn, so it decides which order payOrder asks
  // for.
  nowBtn = std::static_pointer_cast<ui::Button>(sender.shared_from_this());
}

void TQSuRechargeVC::doPay() {
  view()->endEditing(true);
  if (paying_) {
    // A second order now could be paid beside the one the provider may still be paying.
    KPTMessage::showMessage(std::string(kTopUpPending), view());
    return;
  }
  // A chosen preset wins over the free field. The typed road can return early, and it does so
  // before paying_ is set, so a refused amount does not block the next tap.
  if (auto chosen = priceBtn.lock()) {
    const long index = chosen->tag() - 10;
    if (index >= 0 && index < static_cast<long>(pricesArr.size())) money = pricesArr[index];
  } else {
    const std::string typed = priceF->text();
    if (!URLEncode::isNumber(typed)) {
      KPTMessage::showMessage(std::string("请输入有效金额"), view());
      return;
    }
    // Single precision, as the amount has always been read ("1.45" sends "1.5").
    money = ns::format("%.1f", static_cast<double>(ns::text::floatValue(typed)));
  }
  // All of this is in place before payOrder, so an answer within that call already finds it. The
  // first top-up gets number 1 and the second 2; a callback holding 1 then no longer matches. The
  // hand-off number and order number are cleared because they belong to the previous payment.
  paying_ = true;
  ++topUp_;
  handed_ = 0;
  orderNo_.clear();
  TQProgressHUD::showHUDAddedTo(view(), true);
  payOrder();
}

void TQSuRechargeVC::orderFailed(const ns::Value& message) {
  // Only an order was asked for, and none came: nothing was handed over, another try is fine.
  paying_ = false;
  TQProgressHUD::hideHUDForView(view(), true);
  KPTMessage::showMessage(TQValueText::text(message), view());
}

void TQSuRechargeVC::payByPaylane(const std::shared_ptr<PaylaneInfo>& order,
                                  std::function<void(const std::string& message)> result) {
  TQProgressHUD::hideHUDForView(view(), true);
  auto plug = TQPayPlug::sharedInstance();
  // The plug is shared, so the pay way and the order have to be set on it before doPay starts the
  // hand-off.
  plug->setPayWay(TQPayPlug::kPayWayPaylane);
  plug->setPaylaneInfo(order);
  std::weak_ptr<TQSuRechargeVC> weak = std::static_pointer_cast<TQSuRechargeVC>(self());
  // Copied for the callbacks, since topUp_ itself moves on with the next payment.
  const unsigned long topUp = topUp_;
  const std::string orderNo = order ? order->orderNumber() : std::string();
  orderNo_ = orderNo;
  // Before the hand-off: the provider may leave for the wallet app within doPay.
  walletWait_.start([weak, topUp] {
    if (auto me = weak.lock()) me->walletSilent(topUp);
  });
  const unsigned long handed =
      plug->doPay([weak, result, topUp, orderNo](unsigned long, const std::string& message,
                                                 const ns::ErrorPtr&) {
        auto me = weak.lock();
        // Only the answer of the top-up out now: an earlier top-up's late answer is not this one's.
        if (!me || !me->paying_ || me->topUp_ != topUp) {
          ns::log(ns::format("充值结果已过期，不再送达：订单 %@，第 %lu 次充值（%@）",
                             ns::Value(orderNo), topUp, ns::Value(message)));
          return;
        }
        // Cleared before result runs, so a second answer for the same top-up fails the check above
        // and result is called at most once. The silence timer is stopped for the same reason: the
        // outcome is now known.
        me->paying_ = false;
        me->walletWait_.stop();
        KPTMessage::showMessage(message, me->view());
        // Called for failures as well as successes; the message is all the receiver has to tell
        // them apart.
        if (result) result(message);
      });
  // The answer may already have come inside doPay and cleared paying_. Then nothing is left to
  // end, and handed_ stays 0.
  if (paying_ && topUp_ == topUp) handed_ = handed;
}

void TQSuRechargeVC::walletSilent(unsigned long topUp) {
  // A timer that fires after the answer, or when a newer top-up is out, has nothing to report.
  if (!paying_ || topUp_ != topUp) return;
  // The wallet may have paid: the player reads where to check, and no result follows.
  paying_ = false;
  ns::log(ns::format("钱包无应答，充值结果未知：订单 %@，第 %lu 次充值（%@元）",
                     ns::Value(orderNo_), topUp, ns::Value(money)));
  KPTMessage::showMessage(std::string(TQPayAPI::kOutcomeUnknown), view());
  // Nobody waits for this top-up any more: the provider lets it go, so the next one is taken.
  TQPayPlug::sharedInstance()->endPayment(handed_);
}

void TQSuRechargeVC::payByWeChat(const std::string& url, std::function<void()> back) {
  // The pay page covers the screen from here; its outcome is only ever read from the balance.
  paying_ = false;
  TQProgressHUD::hideHUDForView(view(), true);
  auto navigation = navigationController();
  // Without a navigation controller no page can be shown and `back` never runs, but the HUD is
  // down and the pay button works again.
  if (!navigation) return;
  auto page = std::make_shared<TQWebPayVC>();
  page->url = url;
  page->isGFWXH5 = true;
  page->setTitle("微信支付");
  std::weak_ptr<TQSuRechargeVC> weak = std::static_pointer_cast<TQSuRechargeVC>(self());
  // The page comes in as an argument and is not captured: a page holding itself through its own
  // callback would never be freed.
  page->webViewCallBack = [weak, back](const std::shared_ptr<TQWebPayVC>& shown) {
    auto me = weak.lock();
    if (!me) return;
    // Only the page itself leaves: a late report must not take this screen with it.
    auto nav = me->navigationController();
    if (nav && nav->topViewController() == shown) nav->popViewControllerAnimated(true);
    // Runs even if the page was no longer on top and nothing was popped, so the subclass still
    // gets to read the outcome.
    if (back) back();
  };
  navigation->pushViewController(page, true);
}
