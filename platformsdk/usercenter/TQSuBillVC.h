// One of the account's three ledgers (platform coins, vouchers, star coins) as a paged list of
// income or spending entries, with a drop-down filter of entry kinds for the voucher and star-coin
// ledgers. The opener picks the ledger with isPtb / isStars before the screen loads.
// Scene "TQSuBillVC" of the storyboard "TQSuTabBarVC". Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platformsdk/uikit/ZEKDropdownMenu.h"
#include "platformsdk/usercenter/TQSuPagedListVC.h"

class TQSuBillVC : public TQSuPagedListVC,
                   public ZEKDropdownMenuDataSource,
                   public ZEKDropdownMenuDelegate {
 public:
  std::string className() const override { return "TQSuBillVC"; }
  // Registers the scene and its cell nib (once).
  static void registerScene();

  bool isPtb() const { return isPtb_; }
  void setIsPtb(bool value) { isPtb_ = value; }
  bool isStars() const { return isStars_; }
  void setIsStars(bool value) { isStars_ = value; }

  std::string url;
  long flag = 0;
  std::vector<std::string> menuArr;
  std::weak_ptr<ui::Button> nowBtn;
  // Outlets of the scene: the header area, the income and spending buttons, the underline under
  // the chosen one and the ledger's name.
  std::weak_ptr<ui::View> bgView;
  std::weak_ptr<ui::Button> oneBtn;
  std::weak_ptr<ui::Button> twoBtn;
  std::weak_ptr<ui::View> indicator;
  std::weak_ptr<ui::Label> showL;

  // Made on first use.
  const std::shared_ptr<ZEKDropdownMenu>& menu();

  void loadView() override;
  void viewDidLoad() override;
  void viewWillLayoutSubviews() override;
  void doTypeBtnClick(ui::Button& sender);

  ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                      ui::IndexPath indexPath) override;

  long numberOfOptionsInDropdownMenu(ZEKDropdownMenu&) override {
    return static_cast<long>(menuArr.size());
  }
  double dropdownMenuHeightForOptionAtIndex(ZEKDropdownMenu&, long) override { return 30; }
  std::string dropdownMenuTitleForOptionAtIndex(ZEKDropdownMenu&, long index) override;
  void dropdownMenuDidSelectOptionAtIndex(ZEKDropdownMenu&, long index,
                                          const std::string& optionTitle) override;

 protected:
  std::string listPath() const override { return url; }
  ns::Dictionary listParameters() const override;
  bool firstPageReadsStatus() const override { return true; }
  ns::Value listRows(const ns::Value& reply) const override { return reply["c"]["lists"]; }
  ns::Value listNowPage(const ns::Value& reply) const override { return reply["c"]["now_page"]; }
  ns::Value listTotalPage(const ns::Value& reply) const override {
    return reply["c"]["total_page"];
  }

 private:
  void _initUI();
  // Path, menu visibility and options of the ledger in one direction.
  void applyDirection(bool income);

  bool isPtb_ = false;
  bool isStars_ = false;
  std::shared_ptr<ZEKDropdownMenu> menu_;
};
