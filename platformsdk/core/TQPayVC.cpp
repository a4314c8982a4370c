#include "platformsdk/core/TQPayVC.h"

#include <chrono>
#include <utility>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NumberText.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/AttributedString.h"
#include "platform/uikit/Nib.h"
#include "platform/uikit/Screen.h"
#include "platformsdk/core/NSObject+TQPayAPI.h"
#include "platformsdk/core/NetWorkManager.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/core/TQApi.h"
#include "platformsdk/core/TQCouponsVC.h"
#include "platformsdk/core/TQPayAmount.h"
#include "platformsdk/core/TQPayCell.h"
#include "platformsdk/core/TQPayPlug.h"
#include "platformsdk/core/TQPayScene.h"
#include "platformsdk/core/TQValueText.h"
#include "platformsdk/core/TQWebPayVC.h"
#include "platformsdk/uikit/KPTMessage.h"
#include "platformsdk/uikit/NSString+URLEncode.h"
#include "platformsdk/uikit/TQBaseNav.h"
#include "platformsdk/uikit/TQProgressHUD.h"
#include "platformsdk/uikit/UIColor+XTExtention.h"
#include "platformsdk/uikit/UIImage+TQColor.h"

namespace {

TQPayVC::Companions& companionsStore() {
  static TQPayVC::Companions companions;
  return companions;
}

ns::Value text(const std::string& s) { return ns::Value(s); }
ns::Value optText(const std::optional<std::string>& s) { return TQValueText::value(s); }

// Endpoints of the provider pay ways.
constexpr const char* kPaylaneApp = "PaylaneappBillion/apppay";
constexpr const char* kPaylaneAppOther = "PaylaneappotherBillion/apppay";
constexpr const char* kWxH5 = "Wxh5Billion/h5pay";
constexpr const char* kWxH5Other = "Wxh5otherBillion/h5pay";

}  // namespace

void TQPayVC::setCompanions(Companions companions) { companionsStore() = std::move(companions); }

void TQPayVC::registerScene() {
  ui::Storyboard::registerScene("TQPayVC", "TQPayVC", [] {
    return std::static_pointer_cast<ui::ViewController>(std::make_shared<TQPayVC>());
  });
  TQCouponsVC::registerScene();
  TQPayNoticeView::registerNib();
}

void TQPayVC::loadToPayVCWithroleid(const std::string& roleid, const std::string& ServiceID,
                                    const std::string& paylaneMoney, const std::string& cpExtend,
                                    const std::string& productName, const std::string& productDesc,
                                    SuccessBlock success, FailedBlock faild) {
  auto order = std::make_shared<TQPayOrder>();
  order->roleId = roleid;
  order->serverId = ServiceID;
  order->money = order->realMoney = order->couponMoney = paylaneMoney;
  order->cpExtend = cpExtend;
  order->productName = productName;
  order->productDesc = productDesc;
  order->success = std::move(success);
  order->failed = std::move(faild);
  // A refused order is answered at once: the caller is waiting for it.
  const char* refusal = nullptr;
  if (!URLEncode::isNumber(paylaneMoney)) {
    refusal = kBadAmount;
  } else if (!TQPayAmount::fitsCoins(paylaneMoney)) {
    // Ten coins a yuan: the coin figures of such an amount cannot be shown or sent.
    refusal = kAmountTooLarge;
  } else if (TQPayOrder::busy()) {
    // One order at a time: a second screen would be paid with, or answer to, the wrong order.
    refusal = kOrderPending;
  }
  if (refusal) {
    KPTMessage::showMessage(std::string(refusal));
    order->fail(refusal, kRefusedCode);
    return;
  }
  if (companionsStore().hideHelper) companionsStore().hideHelper();

  if (!ui::Storyboard::storyboardWithName("TQPayVC")) registerScene();
  auto board = ui::Storyboard::storyboardWithName("TQPayVC");
  auto vc = std::dynamic_pointer_cast<TQPayVC>(
      board ? board->instantiateViewControllerWithIdentifier("TQPayVC") : nullptr);
  if (!vc) vc = std::make_shared<TQPayVC>();
  vc->order_ = order;
  order->setOpen(true);
  auto nav = std::make_shared<TQBaseNav>(vc);
  nav->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);

  auto window = std::make_shared<ui::Window>(ui::Screen::mainScreen()->bounds());
  vc->keyWindow = window;
  window->setBackgroundColor(ui::Color::whiteColor());
  window->setRootViewController(std::make_shared<ui::ViewController>());
  window->setHidden(false);
  window->setWindowLevel(ui::WindowLevelStatusBar + 1);
  window->rootViewController()->presentViewController(nav, false, nullptr);
}

void TQPayVC::loadFromFacade(
    const std::string& roleid, const std::string& money, const std::string& serverid,
    const std::string& productName, const std::string& productDesc, const std::string& attach,
    std::function<void(const std::string&, const std::string&)> success,
    std::function<void(const std::string&, long long, const std::string&)> faild) {
  loadToPayVCWithroleid(
      roleid, serverid, money, attach, productName, productDesc,
      [success](const std::string& message, const std::string& amount) {
        if (success) success(message, amount);
      },
      [faild](const std::string& message, const std::string& code, const std::string& amount) {
        if (faild) faild(message, ns::text::integerValue(code), amount);
      });
}

TQPayVC::~TQPayVC() {
  if (timer_) timer_->invalidate();
  if (order_ && order_->isOpen()) order_->setOpen(false);
  ns::log("支付被销毁了");
}

void TQPayVC::buildView() {
  scene_ = TQPayScene::build(*this);
  std::weak_ptr<TQPayVC> weak = me();
  auto wire = [&](const std::shared_ptr<ui::Button>& b, void (TQPayVC::*action)()) {
    b->addTarget(
        me(),
        [weak, action](ui::Control&) {
          if (auto self = weak.lock()) (self.get()->*action)();
        },
        ui::ControlEventTouchUpInside);
  };
  wire(payBtn, &TQPayVC::doPay);
  wire(couponBtn, &TQPayVC::goToCoupons);
  wire(billionBtn, &TQPayVC::doBillionBtnClick);
}

void TQPayVC::viewDidLayoutSubviews() {
  TQBaseVC::viewDidLayoutSubviews();
  layoutRows();
}

void TQPayVC::layoutRows() {
  // No constraint solver: the scene's frames follow the constants (the subsidy row's height, the
  // list's height).
  if (scene_) scene_->layout(*this);
}

void TQPayVC::viewDidLoad() {
  TQBaseVC::viewDidLoad();
  if (!order_) order_ = std::make_shared<TQPayOrder>();
  dataSource.clear();
  buildView();
  SetBarTitleViewWithTitle("充值中心", TQColor::sdkImageNamed("tav_pay_titleIcon"));
  view()->setBackgroundColor(ui::Color::colorWithRed(250.0 / 255, 250.0 / 255, 250.0 / 255, 1));
  tableView->registerClass([](const std::string&) { return std::make_shared<TQPayCell>(); },
                           "TQPayCell");
  tableView->rowHeight = 50;
  tableView->setDataSource(me());
  tableView->setDelegate(me());
  discount = 1;
  billionDiscount = 1;
  initUI();
  loadData();
}

void TQPayVC::initUI() {
  TQPayOrder& s = *order_;
  productNameL->setText(s.productName);
  moneyL->setText(s.money + "元");
  s.realMoney = TQPayAmount::realMoney(s.money, discount);
  realMoneyL->setText(s.realMoney + "元");
  discountL->setText(ns::format("（%.1f折）", discount * 10));
}

void TQPayVC::loadData() {
  TQProgressHUD::showHUDAddedTo(view(), true);
  auto share = ShareVale::sharedInstance();
  ns::Dictionary params;
  params.setObject("zz", share->userName());
  params.setObject("z", optText(share->appID()));
  params.setObject("b", optText(share->gameID()));
  params.setObject("bb", optText(share->chanelid()));
  std::weak_ptr<TQPayVC> weak = me();
  NetWorkManager::sharedInstance()->PostCouponURL(
      "PayBillionv2/getPayWayios", ns::Value(std::move(params)),
      [weak](const ns::Value& reply) {
        auto self = weak.lock();
        if (!self) return;
        TQProgressHUD::hideHUDForView(self->view(), true);
        if (reply["code"].intValue() != 1) {
          self->waysFailed(TQValueText::said(reply["msg"]));
          return;
        }
        const ns::Array* data = reply["data"].asArray();
        if (!data) {
          self->waysFailed("数据格式错误");
          return;
        }
        self->dataSource = *data;
        self->djq = reply["djq"].floatValue();
        self->ptb = reply["ttb"].floatValue();
        self->xin = reply["starcoin"].floatValue();
        self->wallet = reply["wallet"].floatValue();
        self->discount = TQPayAmount::factor(reply["discount"]);
        bool billion = reply["billion"].boolValue();
        self->billionOffered_ = billion;
        self->billionViewH->constant = billion ? 42 : 0;
        self->billionBtn->setHidden(!billion);
        self->billionShowL->setHidden(!billion);
        if (!billion) self->billionBtn->setSelected(false);
        self->billionDiscount = TQPayAmount::factor(reply["b_discount"]);
        self->isBillionSupportCoupon = reply["coupon"].boolValue();
        self->billionShowL->setText(TQPayAmount::subsidyText(self->billionDiscount));
        self->tableView->reloadData();
        self->tableViewH->constant = static_cast<double>(self->dataSource.size()) * 50;
        self->layoutRows();
        self->initUI();
        ns::dispatchMain([weak, billion] {
          auto self = weak.lock();
          if (!self) return;
          self->selectedIndex = 0;
          // An empty list leaves nothing to choose.
          if (self->dataSource.empty()) return;
          self->tableView->selectRowAtIndexPath(ui::IndexPath::indexPathForRow(0, 0), true,
                                                ui::TableViewScrollPosition::None);
          const ns::Value& first = self->entryAt(0);
          self->setPayViewWithPayStyle(static_cast<unsigned long>(first["z"].integerValue()),
                                       first["c"].boolValue());
          if (billion) self->doBillionBtnClick();
        });
      },
      [weak](const ns::ErrorPtr&) {
        auto self = weak.lock();
        if (!self) return;
        TQProgressHUD::hideHUDForView(self->view(), true);
        self->waysFailed("服务器错误");
      });
}

// Without its pay ways the checkout cannot pay: the player reads why, and the order, once
// closed, ends as the failure it met rather than as a cancel.
void TQPayVC::waysFailed(const std::string& message) {
  KPTMessage::showMessage(message, view());
  order_->fail(message, kRefusedCode);
}

const ns::Value& TQPayVC::entryAt(long index) const {
  static const ns::Value none;
  if (index < 0 || index >= static_cast<long>(dataSource.size())) return none;
  return dataSource[static_cast<std::size_t>(index)];
}

long TQPayVC::tableViewNumberOfRowsInSection(ui::TableView&, long) {
  return static_cast<long>(dataSource.size());
}

ui::TableViewCellPtr TQPayVC::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                             ui::IndexPath indexPath) {
  auto cell = std::dynamic_pointer_cast<TQPayCell>(
      table.dequeueReusableCellWithIdentifier("TQPayCell", indexPath));
  if (!cell) cell = std::make_shared<TQPayCell>();
  const ns::Value& entry = entryAt(indexPath.row);
  cell->setDic(entry);
  switch (entry["z"].integerValue()) {
    case 1:
      cell->moneyL->setText(ns::format("（余额:%.f平台币）", ptb));
      break;
    case 4:
      cell->moneyL->setText(ns::format("（余额:%.f元）", djq));
      break;
    case 8:
      cell->moneyL->setText(ns::format("（余额:%.2f元）", wallet));
      break;
    case 10:
      cell->moneyL->setText(ns::format("（余额:%.2f元）", xin));
      break;
    default:
      break;
  }
  return cell;
}

void TQPayVC::tableViewDidSelectRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) {
  selectedIndex = indexPath.row;
  const ns::Value& entry = entryAt(selectedIndex);
  setPayViewWithPayStyle(static_cast<unsigned long>(entry["z"].integerValue()),
                         entry["c"].boolValue());
}

void TQPayVC::doBillionBtnClick() {
  if (!billionOffered_) return;
  const ns::Value& entry = entryAt(selectedIndex);
  if (entry["c"].intValue() != 1) {
    KPTMessage::showMessage(std::string("当前支付不支持百亿补贴"), view());
    return;
  }
  billionBtn->setSelected(!billionBtn->isSelected());
  setPayViewWithPayStyle(static_cast<unsigned long>(entry["z"].integerValue()),
                         entry["c"].boolValue());
}

void TQPayVC::setPayViewWithPayStyle(unsigned long code, bool isSupprotBillion) {
  TQPayOrder& s = *order_;
  payStyle = code;
  if (!isSupprotBillion && billionBtn->isSelected()) {
    KPTMessage::showMessage(std::string("该支付不支持百亿补贴"), view());
    billionBtn->setSelected(false);
  }
  bool couponsAllowed = true;
  if (billionBtn->isSelected() && isSupprotBillion) {
    finalDiscount = billionDiscount;
    if (isBillionSupportCoupon) {
      isShowCoupon = true;
    } else {
      isShowCoupon = false;
      couponBtn->setTitle(std::string("不可使用"), ui::ControlStateNormal);
      couponBtn->setTitleColor(XTExtention::colorWithHexString("#969696"), ui::ControlStateNormal);
      if (s.couponId) {
        s.couponId.reset();
        s.couponMoney = s.money;
      }
      couponsAllowed = false;
    }
  } else {
    isShowCoupon = true;
    finalDiscount = discount;
  }
  if (!s.couponId && couponsAllowed && couponBtn->currentTitle() == std::string("不可使用")) {
    couponBtn->setTitle(std::string("选择抵扣券"), ui::ControlStateNormal);
    couponBtn->setTitleColor(XTExtention::colorWithHexString("#6137E7"), ui::ControlStateNormal);
  }
  s.realMoney = TQPayAmount::realMoney(s.couponMoney, finalDiscount);
  std::string struck = TQPayAmount::struckText(code, s.money);
  realMoneyL->setText(TQPayAmount::payableText(code, s.realMoney));
  discountL->setText(TQPayAmount::discountText(finalDiscount));
  ui::AttributedString line(struck);
  line.addAttribute(ui::StrikethroughStyleAttributeName, 1.0, ui::Range{0, line.length()});
  moneyL->setAttributedText(line);
}

void TQPayVC::goToCoupons() {
  if (!isShowCoupon) {
    KPTMessage::showMessage(std::string("百亿补贴不支持抵扣券"), view());
    return;
  }
  finalDiscount = billionBtn->isSelected() && entryAt(selectedIndex)["c"].intValue() == 1
                      ? billionDiscount
                      : discount;
  if (!ui::Storyboard::storyboardWithName("TQPayVC")) registerScene();
  auto board = ui::Storyboard::storyboardWithName("TQPayVC");
  auto picker = std::dynamic_pointer_cast<TQCouponsVC>(
      board ? board->instantiateViewControllerWithIdentifier("TQCouponsVC") : nullptr);
  if (!picker) return;
  picker->money = order_->money;
  std::weak_ptr<TQPayVC> weak = me();
  picker->couponsBlock = [weak](const std::shared_ptr<TQCouponsModel>& model) {
    if (auto self = weak.lock()) self->pickCoupon(model);
  };
  picker->setModalPresentationStyle(ui::ModalPresentationStyle::Custom);
  picker->setModalTransitionStyle(static_cast<ui::ModalTransitionStyle>(2));
  presentViewController(picker, true, nullptr);
}

void TQPayVC::pickCoupon(const std::shared_ptr<TQCouponsModel>& model) {
  if (!model) return;
  TQPayOrder& s = *order_;
  s.couponId = model->cid;
  couponBtn->setTitle("满" + model->pay_money + "减" + model->coupon_money, ui::ControlStateNormal);
  s.couponMoney = TQPayAmount::couponMoney(s.money, model->coupon_money);
  s.realMoney = TQPayAmount::realMoneyAfterCoupon(s.couponMoney, finalDiscount);
  realMoneyL->setText(TQPayAmount::couponPayableText(payStyle, s.realMoney));
}

void TQPayVC::doPay() {
  // One payment of an order at a time, and none once its outcome may have been paid: a second
  // tap, however fast, sends nothing.
  if (order_->isPaying() || order_->isUnknown() || order_->hasEnded()) return;
  switch (payStyle) {
    case 1:
      goToPtbPay();
      break;
    case 4:
      goToDjqPay();
      break;
    case 5:
      goToPaylaneAppPayWithUrl(kPaylaneApp);
      break;
    case 31:
      goToPaylaneAppPayWithUrl(kPaylaneAppOther);
      break;
    case 6:
      goToGFWxPayWithUrl(kWxH5);
      break;
    case 32:
      goToGFWxPayWithUrl(kWxH5Other);
      break;
    case 8:
      doWalletPay();
      break;
    case 10:
      goToXinPay();
      break;
    default:
      break;
  }
}

std::shared_ptr<TQPayVC> TQPayVC::Out::shown() const {
  auto self = screen.lock();
  return self && self->order_ == order && order->isOpen() ? self : nullptr;
}

TQPayVC::Out TQPayVC::payOut() {
  payBtn->setEnabled(false);
  return Out{me(), order_, order_->beginPayment()};
}

// Shows a payment's message on the checkout, or, once the player left it, on the front-most
// window but the checkout's own, which is on its way out.
void TQPayVC::tell(const Out& out, const std::string& message) {
  if (auto self = out.shown()) {
    KPTMessage::showMessage(message, self->view());
    return;
  }
  auto screen = out.screen.lock();
  auto closing = screen ? screen->keyWindow : nullptr;
  auto windows = ui::Application::sharedApplication()->windows();
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    if (*it == closing || (*it)->isHidden()) continue;
    if ((*it)->bounds() != ui::Screen::mainScreen()->bounds()) continue;
    KPTMessage::showMessage(message, *it);
    return;
  }
}

// A failed payment: the player reads why and the checkout can be used again; the caller hears
// of it when the order ends.
void TQPayVC::paymentFailed(const Out& out, const std::string& message, const std::string& code) {
  tell(out, message);
  if (auto self = out.shown()) self->payBtn->setEnabled(true);
  out.order->fail(message, code);
}

// The four currency payments end alike: success closes the checkout with the server's message,
// failure goes to paymentFailed.
template <class Reply>
std::function<void(const std::shared_ptr<Reply>&)> TQPayVC::paidHandler(Out out) {
  return [out](const std::shared_ptr<Reply>& reply) {
    if (!out.order->endPayment(out.payment)) return;
    out.order->succeed(reply ? TQValueText::textOrEmpty(reply->mesage) : std::string());
    if (auto self = out.shown()) self->popAction();
  };
}

// Where the checkout ends a payment whose outcome is unknown (the request, the provider or the
// wallet wait decided so): the order ends with that result and the checkout closes, so the game's
// order is not sent again; the player reads where to check. Another answer for it is dropped.
void TQPayVC::paymentUnknown(const Out& out) {
  auto self = out.shown();
  out.order->failUnknown();
  if (self) self->popAction();
  tell(out, kUnknown);
}

std::function<void()> TQPayVC::unknownHandler(Out out) {
  return [out] {
    if (out.order->endPayment(out.payment)) paymentUnknown(out);
  };
}

// A refusal's code is the server's status as the number the checkout reads it as (32 bits), so
// that it can never be the unknown outcome's code, which lies outside that range.
std::function<void(const ns::Value&, const ns::Value&)> TQPayVC::failedHandler(Out out) {
  return [out](const ns::Value& message, const ns::Value& code) {
    if (out.order->endPayment(out.payment))
      paymentFailed(out, TQValueText::textOrEmpty(message), ns::format("%d", code.intValue()));
  };
}

namespace {
ns::Value sbValue(const ui::Button& billionBtn) { return text(billionBtn.isSelected() ? "1" : "0"); }
}  // namespace

void TQPayVC::goToPtbPay() {
  Out out = payOut();
  const TQPayOrder& s = *order_;
  TQPayAPI::doPtbPayWithMoney(text(TQPayAmount::coinOrderMoney(s.money)),
                              text(ns::format("%d", TQPayAmount::coins(s.realMoney))),
                              optText(s.couponId), sbValue(*billionBtn),
                              text(URLEncode::getOrderNumber()),
                              text(TQPayAmount::discountParam(finalDiscount)), text(s.roleId),
                              text(s.serverId), text(s.productName), text(s.productDesc),
                              text(s.cpExtend), paidHandler<PtbPay>(out), failedHandler(out),
                              unknownHandler(out));
}

void TQPayVC::goToDjqPay() {
  Out out = payOut();
  const TQPayOrder& s = *order_;
  TQPayAPI::doDjqPayWithMoney(
      text(s.money), text(TQPayAmount::wholeYuan(s.realMoney)), optText(s.couponId),
      sbValue(*billionBtn), text(TQPayAmount::discountParam(finalDiscount)), text(s.roleId),
      text(s.serverId), text(s.productName), text(s.productDesc), text(s.cpExtend),
      paidHandler<DiscountPayWay>(out), failedHandler(out), unknownHandler(out));
}

void TQPayVC::goToXinPay() {
  Out out = payOut();
  const TQPayOrder& s = *order_;
  TQPayAPI::doStarsPayWithMoney(
      text(s.money), text(s.realMoney), optText(s.couponId), sbValue(*billionBtn),
      text(TQPayAmount::discountParam(finalDiscount)), text(s.roleId), text(s.serverId),
      text(s.productName), text(s.productDesc), text(s.cpExtend), paidHandler<DiscountPayWay>(out),
      failedHandler(out), unknownHandler(out));
}

void TQPayVC::doWalletPay() {
  Out out = payOut();
  const TQPayOrder& s = *order_;
  TQPayAPI::doWalletPayWithMoney(
      text(s.money), text(s.realMoney), optText(s.couponId), text(URLEncode::getOrderNumber()),
      text(TQPayAmount::discountParam(finalDiscount)), text(s.roleId), text(s.serverId),
      text(s.productName), text(s.productDesc), text(s.cpExtend), paidHandler<DiscountPayWay>(out),
      [out](const ns::Value& message) {
        if (out.order->endPayment(out.payment))
          paymentFailed(out, TQValueText::textOrEmpty(message), "3");
      },
      unknownHandler(out));
}

void TQPayVC::providerFailed(const Out& out, const ns::Value& message) {
  if (!out.order->endPayment(out.payment)) return;
  std::string msg = TQValueText::textOrEmpty(message);
  if (msg == TQPayAPI::kSettledWithoutProvider) {
    // Paid already: the notice tells the player, or the game hears it at once if they left.
    if (auto self = out.shown()) {
      self->payBtn->setEnabled(true);
      self->payWithFree();
    } else {
      out.order->succeed("支付成功");
    }
    return;
  }
  tell(out, msg);
  if (auto self = out.shown()) self->payBtn->setEnabled(true);
  out.order->fail("无法通知服务器", "3");
}

void TQPayVC::payWithFree() {
  auto notice = noticeView();
  notice->payError = nullptr;
  notice->payStatus = "支付成功";
  if (auto label = notice->statusL.lock()) label->setText("支付成功");
  showNotice();
}

// The provider's answer, once per payment. While the checkout shows, it waits on the notice for
// the player's tap; once the player left, it goes to the caller at once. The provider's unknown
// outcome is decided here as the checkout's own.
void TQPayVC::providerResult(const Out& out, const std::string& message,
                             const ns::ErrorPtr& error) {
  if (!out.order->endPayment(out.payment)) return;
  if (TQPayPlug::isUnknown(error)) {
    paymentUnknown(out);
    return;
  }
  if (auto self = out.shown()) {
    auto notice = self->noticeView();
    if (auto label = notice->statusL.lock()) label->setText(message);
    notice->payError = error;
    notice->payStatus = message;
    self->showNotice();
  } else if (error) {
    tell(out, message);
    // The provider's cancel (nothing happened on its page, or the player left it) stays a cancel.
    if (error->code() == 6001)
      out.order->fail(kCancelled, kCancelCode);
    else
      out.order->fail(message, "1");
  } else {
    out.order->succeed(message);
  }
}

void TQPayVC::goToPaylaneAppPayWithUrl(const std::string& url) {
  Out out = payOut();
  const TQPayOrder& s = *order_;
  TQPayAPI::doPaylaneAppPayWithMoney(
      text(s.money), text(s.realMoney), optText(s.couponId), sbValue(*billionBtn),
      text(URLEncode::getOrderNumber()), text(TQPayAmount::discountParam(finalDiscount)),
      text(s.roleId), text(s.serverId), text(s.productName), text(s.productDesc), text(s.cpExtend),
      url,
      [out](const std::shared_ptr<PaylaneInfo>& info) {
        if (!out.shown()) {
          // The player left before the order came back: nothing goes to the provider.
          if (out.order->endPayment(out.payment)) paymentFailed(out, kCancelled, kCancelCode);
          return;
        }
        auto plug = TQPayPlug::sharedInstance();
        plug->setPaylaneInfo(info);
        plug->setPayWay(TQPayPlug::kPayWayPaylane);
        // Before the hand-off: the provider may leave for the wallet app within doPay. A wallet
        // that never answers may still have paid: its outcome is unknown, not a cancel.
        out.order->awaitProvider(out.payment, [out] { paymentUnknown(out); });
        const TQPayPlug::Payment handed =
            plug->doPay([out](unsigned long, const std::string& message,
                              const ns::ErrorPtr& error) { providerResult(out, message, error); });
        // However the order's payment ends, the provider's road ends with it, so the next
        // payment is not refused as the provider still holding this one.
        out.order->holdProviderRoad(out.payment, [plug, handed] { plug->endPayment(handed); });
      },
      [out](const ns::Value& message) { providerFailed(out, message); }, unknownHandler(out));
}

void TQPayVC::goToGFWxPayWithUrl(const std::string& url) {
  Out out = payOut();
  const TQPayOrder& s = *order_;
  TQPayAPI::doWxPayWithMoney(
      text(s.money), text(s.realMoney), optText(s.couponId), sbValue(*billionBtn),
      text(URLEncode::getOrderNumber()), text(TQPayAmount::discountParam(finalDiscount)),
      text(s.roleId), text(s.serverId), text(s.productName), text(s.productDesc), text(s.cpExtend),
      url,
      [out](const std::shared_ptr<NotifyServer>& order) {
        auto self = out.shown();
        if (!self) {
          // The player left before the order came back: no page opens, nothing is paid.
          if (out.order->endPayment(out.payment)) paymentFailed(out, kCancelled, kCancelCode);
          return;
        }
        auto page = std::make_shared<TQWebPayVC>();
        page->url = order ? TQValueText::textOrEmpty(order->url) : std::string();
        page->isGFWXH5 = true;
        page->setTitle("微信支付");
        std::weak_ptr<TQPayVC> weak = self;
        auto reported = std::make_shared<bool>(false);
        page->webViewCallBack = [weak, out, reported](const std::shared_ptr<TQWebPayVC>& page) {
          auto self = weak.lock();
          if (!self) return;
          if (auto nav = self->navigationController(); nav && nav->topViewController() == page)
            nav->popViewControllerAnimated(true);
          // The page reports on each return to the app while it lives: the first ends it.
          if (*reported) return;
          *reported = true;
          self->weChatPageEnded(out, *page);
        };
        if (auto nav = self->navigationController()) nav->pushViewController(page, true);
      },
      [out](const ns::Value& message) { providerFailed(out, message); }, unknownHandler(out));
}

std::shared_ptr<TQPayNoticeView> TQPayVC::noticeView() {
  if (!noticeView_) {
    if (!ui::Nib::hasNib("TQPayNoticeView")) TQPayNoticeView::registerNib();
    auto loaded =
        std::dynamic_pointer_cast<TQPayNoticeView>(ui::Nib::loadViewNamed("TQPayNoticeView"));
    noticeView_ = loaded ? loaded : std::make_shared<TQPayNoticeView>();
    noticeView_->setCenter(view()->center());
    std::weak_ptr<TQPayVC> weak = me();
    noticeView_->goToGameBlock = [weak](const ns::ErrorPtr& error, const std::string& status) {
      if (auto self = weak.lock()) self->noticeTapped(error, status, false);
    };
    noticeView_->goToApplyBlock = [weak](const ns::ErrorPtr& error, const std::string& status) {
      if (auto self = weak.lock()) self->noticeTapped(error, status, true);
    };
  }
  return noticeView_;
}

std::shared_ptr<ui::View> TQPayVC::coverView() {
  if (!coverView_) {
    coverView_ = std::make_shared<ui::View>(view()->frame());
    coverView_->setBackgroundColor(ui::Color::colorWithWhite(0, 0.2));
  }
  return coverView_;
}

void TQPayVC::showNotice() {
  auto cover = coverView();
  cover->addSubview(noticeView());
  // On the checkout's own window: the game's window lies beneath it, where the notice could be
  // neither seen nor tapped.
  if (keyWindow) keyWindow->addSubview(cover);
}

void TQPayVC::noticeTapped(const ns::ErrorPtr& error, const std::string& status, bool apply) {
  // Once: the first tap closes the checkout and reports. The outcome is the order's before the
  // close, which would otherwise end the order as a cancel.
  if (!order_->isOpen()) return;
  auto keep = me();
  coverView()->removeFromSuperview();
  if (auto out = takeWeChat()) {
    // No poll has said paid: the player may have paid in WeChat all the same, so the outcome is
    // unknown, never a failure that would invite paying the order again.
    if (out->order->endPayment(out->payment))
      paymentUnknown(*out);
    else
      popAction();
  } else {
    if (error) {
      order_->fail(status, "1");
    } else {
      order_->succeed(status);
    }
    popAction();
  }
  if (!apply) return;
  auto app = ui::Application::sharedApplication();
  if (!app) return;
  std::string box = std::string(TQApi::kBoxScheme) + TQApi::kRebateKey;
  if (app->canOpenURL(box)) {
    app->openURL(box);
  } else {
    app->openURL(ns::format("%@?ag=%@", ns::Value(TQApi::boxDownloadPage()),
                            optText(ShareVale::sharedInstance()->chanelid())));
  }
}

// What the WeChat page's end means. The page hands the payment to WeChat, which takes the player
// out of this app: a page during which the app resigned active was left for WeChat, and its end
// (reported when the app is active again) is the player coming back, money perhaps paid. A page
// that ends (its back button) while the app never resigned was never left: nothing was handed
// over, so nothing can have been paid, and the payment is a cancel; the checkout stays for
// another try.
void TQPayVC::weChatPageEnded(const Out& out, const TQWebPayVC& page) {
  if (!page.leftApp()) {
    if (out.order->endPayment(out.payment)) paymentFailed(out, kCancelled, kCancelCode);
    return;
  }
  if (!out.shown()) {
    // The checkout has closed meanwhile, and nothing polls for the payment.
    if (out.order->endPayment(out.payment)) paymentUnknown(out);
    return;
  }
  // The payment stays out: only a poll that says paid pays it; a tap before that, or a poll run
  // that ends without it, leaves the outcome unknown.
  weChat_ = out;
  auto notice = noticeView();
  notice->payError = ns::Error::errorWithDomain(TQPayPlug::kUnknownDomain, 0);
  notice->payStatus = kUnknown;
  if (auto label = notice->statusL.lock()) label->setText("支付中...");
  showNotice();
  loadTimer();
}

std::optional<TQPayVC::Out> TQPayVC::takeWeChat() {
  auto out = std::exchange(weChat_, std::nullopt);
  if (out) pause();
  return out;
}

void TQPayVC::loadTimer() {
  pause();
  pollsLeft_ = 31;
  std::weak_ptr<TQPayVC> weak = me();
  auto tick = [weak] {
    auto self = weak.lock();
    if (!self || !self->timer_) return;
    if (self->pollsLeft_ <= 0) {
      self->pause();
      self->pollAnswered(false);  // the run has ended: settled once its last answer is in
      return;
    }
    ns::Dictionary params;
    params.setObject("z", ShareVale::sharedInstance()->userName());
    ++self->pollsOut_;
    auto answered = [weak](bool paid) {
      if (auto self = weak.lock()) {
        --self->pollsOut_;
        self->pollAnswered(paid);
      }
    };
    auto failed = [answered](const ns::ErrorPtr& error) {
      ns::log(
          ns::format("error = %@", error ? ns::Value(error->localizedDescription()) : ns::Value()));
      answered(false);
    };
    // Only a readable answer can say paid: an error page that happens to decode says nothing.
    NetWorkManager::sharedInstance()->PostMoneyURL(
        "Pay/getUserSuccess", ns::Value(std::move(params)),
        [answered](const ns::Value& reply) { answered(reply["z"].intValue() == 1); }, failed,
        failed);
    --self->pollsLeft_;
  };
  timer_ = ns::Timer::scheduledTimer(std::chrono::seconds(2), true, tick);
  // The first tick comes at once, the rest every 2 s.
  ns::dispatchMain(tick);
}

void TQPayVC::pollAnswered(bool paid) {
  if (!weChat_) return;
  if (paid) {
    Out out = *takeWeChat();
    if (!out.order->endPayment(out.payment)) return;
    auto notice = noticeView();
    notice->payError = nullptr;
    notice->payStatus = "支付成功";
    if (auto label = notice->statusL.lock()) label->setText("支付成功");
    return;
  }
  // A run that sent all its requests and heard no paid in any answer has given up.
  if (timer_ || pollsLeft_ > 0 || pollsOut_ > 0) return;
  Out out = *takeWeChat();
  coverView()->removeFromSuperview();
  if (out.order->endPayment(out.payment)) paymentUnknown(out);
}

void TQPayVC::pause() {
  if (timer_) timer_->invalidate();
  timer_.reset();
}

void TQPayVC::popAction() {
  auto keep = me();
  // The WeChat page ends with the checkout, as its own back button would end it.
  if (auto nav = navigationController())
    if (auto page = std::dynamic_pointer_cast<TQWebPayVC>(nav->topViewController()))
      page->cancelBtnClick();
  // The poll belongs to the screen: closed before a poll said paid, the outcome is unknown.
  auto weChat = takeWeChat();
  TQProgressHUD::hideHUDForView(view(), false);
  order_->realMoney.clear();
  order_->couponMoney.clear();
  order_->couponId.reset();
  // A payment still out goes on without the screen and reports to the caller when it ends.
  order_->setOpen(false);
  // Except on the provider's own page, which this window holds: it closes with the window, and
  // the provider's answer to that (a cancel, or unknown) ends the payment.
  if (order_->isPaying() && TQPayPlug::providerShowsOwnPage()) order_->endProviderRoad();
  if (weChat && weChat->order->endPayment(weChat->payment)) paymentUnknown(*weChat);
  destoryWindow();
  if (!ShareVale::sharedInstance()->isHideSuspend && companionsStore().showHelper)
    companionsStore().showHelper();
  TQBaseVC::popAction();
}

void TQPayVC::destoryWindow() {
  auto window = keyWindow;
  if (!window) return;
  std::weak_ptr<TQPayVC> weak = me();
  ui::View::animateWithDuration(
      0.3, [window] { window->setBackgroundColor(ui::Color::clearColor()); },
      [window, weak](bool) {
        if (auto root = window->rootViewController()) root->view()->removeFromSuperview();
        window->setRootViewController(nullptr);
        window->setHidden(true);
        if (auto self = weak.lock()) self->keyWindow.reset();
      });
}
