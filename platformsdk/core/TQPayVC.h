// The checkout: pays an order the game has already made, in its own window above the game. It
// lists the pay ways the platform server offers this user with the user's balances, applies the
// discount, a coupon or the subsidy, and pays in a platform currency (one server call, then the
// success block and close) or hands the order to a provider (Paylane, WeChat web pay), whose
// outcome waits on a result notice until the user taps it. Back closes without any result.
// The request lives in process-wide state from one entry to the next. Main thread only.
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
#include "platformsdk/uikit/TQBaseVC.h"

class TQPayVC : public TQBaseVC, public ui::TableViewDataSource, public ui::TableViewDelegate {
 public:
  // (message, money)
  using SuccessBlock = std::function<void(const std::string& message, const std::string& money)>;
  // (message, code, money)
  using FailedBlock = std::function<void(const std::string& message, const std::string& code,
                                         const std::string& money)>;

  // The order as the entry stored it, shared by every checkout screen.
  struct State {
    std::string roleId, serverId, money, couponMoney, realMoney, cpExtend, productName, productDesc;
    std::optional<std::string> couponId;
    SuccessBlock success;
    FailedBlock failed;
  };
  static State& checkout();

  // What the checkout asks of the floating helper button beside it; empty entries do nothing.
  struct Companions {
    std::function<void()> hideHelper;
    std::function<void()> showHelper;
  };
  static void setCompanions(Companions companions);

  // Registers the scene "TQPayVC" and the nibs the checkout uses.
  static void registerScene();

  // Opens a checkout for (role id, server id, amount in yuan, the game's order reference,
  // product name, product description). An amount that is not a number opens nothing.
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
  bool shouldAutorotate() const override { return false; }

  void initUI();
  void loadData();
  void setPayViewWithPayStyle(unsigned long code, bool isSupprotBillion);
  void doPay();
  void goToCoupons();
  void doBillionBtnClick();
  void popAction() override;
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
  void currencyFailed(const ns::Value& message, const ns::Value& code);
  template <class Reply>
  static std::function<void(const std::shared_ptr<Reply>&)> paidHandler(
      std::weak_ptr<TQPayVC> weak);
  static std::function<void(const ns::Value&, const ns::Value&)> failedHandler(
      std::weak_ptr<TQPayVC> weak);
  void providerFailed(const ns::Value& message);
  void payWithFree();
  void showNotice();
  void noticeTapped(const ns::ErrorPtr& error, const std::string& status, bool apply);
  void loadTimer();
  void destoryWindow();

  std::shared_ptr<TQPayNoticeView> noticeView_;
  std::shared_ptr<ui::View> coverView_;
  std::shared_ptr<ns::Timer> timer_;
  // Set while a provider payment is out, so its result reaches the screen once.
  bool awaitingProvider_ = false;
};
