// The checkout: pays an order the game has already made, in its own window above the game. It
// lists the pay ways the platform server offers this user with the user's balances, applies the
// discount, a coupon or the subsidy, and pays in a platform currency (one server call, then the
// success block and close) or hands the order to a provider (Paylane, WeChat web pay), whose
// outcome waits on a result notice until the user taps it. A refused payment is shown and the
// checkout stays for another try; a payment whose outcome is unknown (no readable answer after the
// money may have moved, a wallet that never answered, a WeChat payment the server has not
// confirmed) ends the order with that and closes the checkout, so the same order is never paid
// twice; Back closes the screen, and a payment already out still reports its answer. The caller
// hears once per order, when it ends: paid, or closed (with the last failure the player met, or as
// a cancel). Each checkout keeps its own order (TQPayOrder), and only one is open or paying at a
// time. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Timer.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/LayoutConstraint.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/Window.h"
#include "platformsdk/core/TQCouponsModel.h"
#include "platformsdk/core/TQPayNoticeView.h"
#include "platformsdk/core/TQPayOrder.h"
#include "platformsdk/uikit/TQBaseVC.h"

class TQPayScene;
class TQWebPayVC;

class TQPayVC : public TQBaseVC, public ui::TableViewDataSource, public ui::TableViewDelegate {
 public:
  using SuccessBlock = TQPayOrder::SuccessBlock;  // (message, money)
  using FailedBlock = TQPayOrder::FailedBlock;    // (message, code, money)

  // Texts and code of an order refused before anything is sent.
  static constexpr const char* kBadAmount = "金额格式异常";
  static constexpr const char* kAmountTooLarge = "订单金额过大";
  static constexpr const char* kOrderPending = "上一笔订单尚未完成";
  static constexpr const char* kRefusedCode = "3";
  // The result of an order the player walked away from (Back with nothing paid, or Back before
  // the provider had the payment): a cancel.
  static constexpr const char* kCancelled = TQPayOrder::kCancelled;
  static constexpr const char* kCancelCode = TQPayOrder::kCancelCode;
  // The result of an order whose payment's outcome is not known.
  static constexpr const char* kUnknown = TQPayOrder::kUnknown;
  static constexpr const char* kUnknownCode = TQPayOrder::kUnknownCode;

  // The order this screen shows.
  const std::shared_ptr<TQPayOrder>& order() const { return order_; }

  // What the checkout asks of the floating helper button beside it; empty entries do nothing.
  struct Companions {
    std::function<void()> hideHelper;
    std::function<void()> showHelper;
  };
  static void setCompanions(Companions companions);

  // Registers the scene "TQPayVC" and the nibs the checkout uses.
  static void registerScene();

  // Opens a checkout for (role id, server id, amount in yuan, the game's order reference,
  // product name, product description). An amount that is not a number or too large for the
  // checkout's figures, or an order that arrives while another is open or paying, opens nothing:
  // the player sees why, and the failure block runs once.
  static void loadToPayVCWithroleid(const std::string& roleid, const std::string& ServiceID,
                                    const std::string& paylaneMoney, const std::string& cpExtend,
                                    const std::string& productName, const std::string& productDesc,
                                    SuccessBlock success, FailedBlock faild);

  // The facade's entry: its arguments (role id, amount, server id, product name, product
  // description, the game's order reference) in the checkout's order, and the failure code turned
  // into an integer (integerValue: text that is not a number gives 0).
  static void loadFromFacade(
      const std::string& roleid, const std::string& money, const std::string& serverid,
      const std::string& productName, const std::string& productDesc, const std::string& attach,
      std::function<void(const std::string&, const std::string&)> success,
      std::function<void(const std::string&, long long, const std::string&)> faild);

  ~TQPayVC() override;
  std::string className() const override { return "TQPayVC"; }
  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;
  bool shouldAutorotate() const override { return false; }

  void initUI();
  void loadData();
  void setPayViewWithPayStyle(unsigned long code, bool isSupprotBillion);
  void doPay();
  void goToCoupons();
  void doBillionBtnClick();
  void popAction() override;
  // The WeChat result poll: `resume` starts a fresh run, `pause` stops it.
  void resume() { loadTimer(); }
  void pause();

  long tableViewNumberOfRowsInSection(ui::TableView&, long section) override;
  ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView&, ui::IndexPath) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView&, ui::IndexPath) override {
    return 50;
  }
  void tableViewDidSelectRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) override;

  // Outlets.
  std::shared_ptr<ui::TableView> tableView;
  std::shared_ptr<ui::LayoutConstraint> tableViewH;
  std::shared_ptr<ui::Button> couponBtn;
  std::shared_ptr<ui::Button> payBtn;
  std::shared_ptr<ui::Label> productNameL;
  std::shared_ptr<ui::Label> moneyL;
  std::shared_ptr<ui::Label> realMoneyL;
  std::shared_ptr<ui::Label> discountL;
  std::shared_ptr<ui::LayoutConstraint> billionViewH;
  std::shared_ptr<ui::View> billionView;  // the subsidy row: billionBtn and billionShowL
  std::shared_ptr<ui::Button> billionBtn;
  std::shared_ptr<ui::Label> billionShowL;

  ns::Array dataSource;
  unsigned long payStyle = 0;
  long selectedIndex = 0;
  double djq = 0, ptb = 0, xin = 0, wallet = 0;
  double discount = 1, billionDiscount = 1, finalDiscount = 1;
  bool isBillionSupportCoupon = false;
  bool isShowCoupon = false;

  std::shared_ptr<TQPayNoticeView> noticeView();
  std::shared_ptr<ui::View> coverView();
  const std::shared_ptr<ns::Timer>& timer() const { return timer_; }
  std::shared_ptr<ui::Window> keyWindow;

 private:
  void buildView();
  void waysFailed(const std::string& message);
  // The subsidy row and the pay-way list take the heights their constraints hold.
  void layoutRows();
  const ns::Value& entryAt(long index) const;
  std::shared_ptr<TQPayVC> me() { return std::static_pointer_cast<TQPayVC>(shared_from_this()); }
  void pickCoupon(const std::shared_ptr<TQCouponsModel>& model);
  void goToPtbPay();
  void goToDjqPay();
  void goToXinPay();
  void doWalletPay();
  void goToPaylaneAppPayWithUrl(const std::string& url);
  void goToGFWxPayWithUrl(const std::string& url);
  // What every payment's answer needs: the screen (if it is still there), the order and which
  // of its payments the answer is for.
  struct Out {
    std::weak_ptr<TQPayVC> screen;
    std::shared_ptr<TQPayOrder> order;
    TQPayOrder::Payment payment;
    // The screen, while it still shows this order.
    std::shared_ptr<TQPayVC> shown() const;
  };
  Out payOut();
  static void tell(const Out& out, const std::string& message);
  static void paymentFailed(const Out& out, const std::string& message, const std::string& code);
  template <class Reply>
  static std::function<void(const std::shared_ptr<Reply>&)> paidHandler(Out out);
  static std::function<void(const ns::Value&, const ns::Value&)> failedHandler(Out out);
  static void paymentUnknown(const Out& out);
  static std::function<void()> unknownHandler(Out out);
  static void providerFailed(const Out& out, const ns::Value& message);
  static void providerResult(const Out& out, const std::string& message,
                             const ns::ErrorPtr& error);
  void payWithFree();
  void showNotice();
  void noticeTapped(const ns::ErrorPtr& error, const std::string& status, bool apply);
  void loadTimer();
  void destoryWindow();
  // The WeChat page has ended (`page` reports it) for the payment `out`.
  void weChatPageEnded(const Out& out, const TQWebPayVC& page);
  // A poll's answer came (paid or not), and the end of a poll run that never heard paid.
  void pollAnswered(bool paid);
  // The WeChat payment the poll waits for, taken: nothing waits for it any more.
  std::optional<Out> takeWeChat();

  std::shared_ptr<TQPayNoticeView> noticeView_;
  std::shared_ptr<TQPayScene> scene_;
  std::shared_ptr<ui::View> coverView_;
  std::shared_ptr<ns::Timer> timer_;
  std::shared_ptr<TQPayOrder> order_;
  // The WeChat payment whose outcome the poll decides: the player came back from WeChat and no
  // poll has said paid yet. The poll's requests still to send and those not answered yet.
  std::optional<Out> weChat_;
  int pollsLeft_ = 0, pollsOut_ = 0;
  // Whether the server offers the subsidy: without it the switch and its text stay hidden and
  // a tap does nothing.
  bool billionOffered_ = false;
};
