// The welfare page, first page of the welfare tab: the player's rebate text, the game's VIP table
// (a header row and the server's rows, folded to four rows on demand) and the free welfare text
// (folded to three lines on demand), all from one request sent when the view loads. The rebate
// button switches the user centre to its customer-service tab. Scene "TQWelfareVC" of the
// storyboard "TQSuTabBarVC". Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/LayoutConstraint.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/ViewController.h"
#include "platformsdk/uikit/TQShowLabel.h"

class TQWelfareVC : public ui::ViewController,
                    public ui::TableViewDataSource,
                    public ui::TableViewDelegate {
 public:
  static constexpr double kRowHeight = 44;
  // The customer-service tab of the user centre.
  static constexpr std::size_t kServiceTab = 4;

  std::string className() const override { return "TQWelfareVC"; }

  // Outlets.
  std::weak_ptr<ui::View> fanliView;
  std::weak_ptr<ui::Label> fanliL;
  std::weak_ptr<ui::Button> fanliBtn;
  std::weak_ptr<ui::TableView> tableView;
  std::weak_ptr<ui::LayoutConstraint> tableViewH;
  std::weak_ptr<ui::View> vipView;
  std::weak_ptr<ui::Button> vipBtn;
  std::weak_ptr<ui::LayoutConstraint> tableViewBottom;
  std::weak_ptr<TQShowLabel> fuliL;
  std::weak_ptr<ui::LayoutConstraint> fuliH;
  std::weak_ptr<ui::LayoutConstraint> fuliBottom;
  std::weak_ptr<ui::Button> fuliBtn;
  std::weak_ptr<ui::View> fuliView;
  // The VIP rows, the header row first; empty until the first answer.
  std::vector<ns::Value> dataSource;

  // The scene's layout.
  void loadView() override;
  void viewDidLoad() override;
  void viewWillLayoutSubviews() override;
  void loadData();
  void doFanliBtnClick();
  void showFuliOrClose(ui::Button& sender);
  void doVipBtnClick(ui::Button& sender);

  long tableViewNumberOfRowsInSection(ui::TableView&, long) override;
  ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                      ui::IndexPath indexPath) override;

 private:
  std::shared_ptr<ui::ScrollView> scrollView_;
  void fill(const ns::Value& c);
  double threeLines() const;
  // Frames follow the constraint constants (there is no solver).
  void applyConstants();
};
