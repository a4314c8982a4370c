// The comment page, second page of the guide tab: a banner opening the comment rules, the bar
// "游戏点评" with a drop-down sorting by time ("px" 0) or by heat ("px" 1, the start), the game's
// paged comments with a pull-down reload, and the input bar to post a comment. A row opens its
// replies. Created in code. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/ImageView.h"
#include "platformsdk/uikit/ZEKDropdownMenu.h"
#include "platformsdk/usercenter/TQPingListVC.h"

class TQPingVC : public TQPingListVC,
                 public ZEKDropdownMenuDataSource,
                 public ZEKDropdownMenuDelegate {
 public:
  std::string className() const override { return "TQPingVC"; }

  // Made on first use.
  const std::shared_ptr<ui::View>& topView();
  const std::shared_ptr<ZEKDropdownMenu>& menu();
  const std::shared_ptr<ui::ImageView>& picView();
  std::vector<std::string> menuArr;
  // The sort order sent as "px": the index of the chosen title.
  long long flag = 1;

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewWillLayoutSubviews() override;
  void goToRoleVC();

  ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                      ui::IndexPath indexPath) override;
  void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

  long numberOfOptionsInDropdownMenu(ZEKDropdownMenu& menu) override;
  double dropdownMenuHeightForOptionAtIndex(ZEKDropdownMenu& menu, long index) override;
  std::string dropdownMenuTitleForOptionAtIndex(ZEKDropdownMenu& menu, long index) override;
  void dropdownMenuDidSelectOptionAtIndex(ZEKDropdownMenu& menu, long index,
                                          const std::string& optionTitle) override;

 protected:
  std::string listPath() const override { return "Sdkcomments/get"; }
  ns::Dictionary listParameters() const override;
  ns::Dictionary commitParameters(const std::string& text) const override;

 private:
  void layoutParts();
  std::shared_ptr<ui::View> topView_;
  std::shared_ptr<ZEKDropdownMenu> menu_;
  std::shared_ptr<ui::ImageView> picView_;
};
