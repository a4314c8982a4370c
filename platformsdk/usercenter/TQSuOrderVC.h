// The two booking lists: "游戏预约" (every game open for booking, TQSuOrderVC) and "我的预约" (the
// games this account booked, TQSuMyOrderVC, opened from the first one's navigation bar). The
// booking itself happens in the game-box app: a row tap only opens its address. Both are
// registered in the storyboard "TQSuTabBarVC" under their class names. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/uikit/Button.h"
#include "platformsdk/usercenter/TQSuPagedListVC.h"

// What both lists share: the row, its tap, the layout and the request.
class TQSuBookingListVC : public TQSuPagedListVC {
 public:
  void viewDidLoad() override;
  void viewWillLayoutSubviews() override;

  ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                      ui::IndexPath indexPath) override;
  void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

 protected:
  virtual std::string screenTitle() const = 0;
  ns::Dictionary listParameters() const override;
  bool firstPageReadsStatus() const override { return false; }
  std::vector<ns::Value> rowsOfList(const ns::Value& list) const override;
};

class TQSuOrderVC : public TQSuBookingListVC {
 public:
  std::string className() const override { return "TQSuOrderVC"; }
  // Registers both lists and the cell nib (once).
  static void registerScene();

  void viewDidLoad() override;
  // "我的预约" in the navigation bar; made on first use.
  const std::shared_ptr<ui::Button>& navBtn();
  void goToMyOrderVc();

 protected:
  std::string screenTitle() const override { return "游戏预约"; }
  std::string listPath() const override { return "Sdkhome/bookinglist"; }

 private:
  std::shared_ptr<ui::Button> navBtn_;
};

class TQSuMyOrderVC : public TQSuBookingListVC {
 public:
  std::string className() const override { return "TQSuMyOrderVC"; }

 protected:
  std::string screenTitle() const override { return "我的预约"; }
  std::string listPath() const override { return "Sdkhome/mybookinglist"; }
};
