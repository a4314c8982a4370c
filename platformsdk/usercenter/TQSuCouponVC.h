// Discount coupons ("抵扣券") of the current game. TQSuCouponVC, the coupon centre, lists the
// game's coupons in one page (claimed ones stay in the list but take no room), claims one by a row
// tap or all at once, and reloads after a claim; a button in its navigation bar opens
// TQSuMyCouponVC, the account's coupons filtered by state ("可用", "已使用", "不可用") and paged.
// Lists go through the plain front end, claims through the scrambled one; every request names the
// sub-account chosen at login when there is one. One claim at a time: while one is out, row taps
// and "一键领取" claim nothing (the button is disabled). Both are registered in the storyboard
// "TQSuTabBarVC" under their class names. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/Button.h"
#include "platformsdk/uikit/TQBusyGuard.h"
#include "platformsdk/uikit/TQRefreshViewController.h"
#include "platformsdk/usercenter/TQSuPagedListVC.h"

class TQSuCouponVC : public TQRefreshViewController {
 public:
  std::string className() const override { return "TQSuCouponVC"; }
  // Registers both screens and their cell nibs (once).
  static void registerScene();

  // Controls of the scene's bands, wired to getAllCoupons and goToBox.
  std::weak_ptr<ui::Button> getAllBtn;
  std::weak_ptr<ui::Button> boxBtn;

  void loadView() override;
  void viewDidLoad() override;
  void viewWillLayoutSubviews() override;
  void tableViewDidTriggerHeaderRefresh() override;
  // "我的抵扣券" in the navigation bar; made on first use.
  const std::shared_ptr<ui::Button>& navBtn();
  void goToMyCouponVC();
  void getAllCoupons();
  void goToBox();

  long tableViewNumberOfRowsInSection(ui::TableView&, long) override {
    return static_cast<long>(dataSource().size());
  }
  ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                      ui::IndexPath indexPath) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView&,
                                                         ui::IndexPath indexPath) override;
  void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

 private:
  void _initUI();
  void claim(const std::string& path, ns::Dictionary parameters);

  std::shared_ptr<ui::Button> navBtn_;
  TQBusyGuard claiming_;
};

class TQSuMyCouponVC : public TQSuPagedListVC {
 public:
  std::string className() const override { return "TQSuMyCouponVC"; }

  std::string status = "1";
  const std::vector<std::string> statusArr{"1", "2", "0"};
  std::weak_ptr<ui::View> indicator;
  std::weak_ptr<ui::Button> nowBtn;

  // The state bar: three buttons tagged 10 to 12 and the underline; made on first use.
  const std::shared_ptr<ui::View>& topView();

  void viewDidLoad() override;
  void btnClick(ui::Button& sender);

  ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                      ui::IndexPath indexPath) override;

 protected:
  std::string listPath() const override { return "Sdkhomexiao/mycoupon"; }
  ns::Dictionary listParameters() const override;
  bool firstPageReadsStatus() const override { return false; }
  std::vector<ns::Value> rowsOfList(const ns::Value& list) const override;

 private:
  std::shared_ptr<ui::View> topView_;
};
