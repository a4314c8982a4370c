// The coupon picker the checkout presents: lists the coupons the user may apply to an order of
// `money` and hands the chosen one, once, to `couponsBlock`, then dismisses itself. A failed or
// refused list leaves it empty without a message.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/LayoutConstraint.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/ViewController.h"
#include "platformsdk/core/TQCouponsModel.h"

class TQCouponsVC : public ui::ViewController,
                    public ui::TableViewDataSource,
                    public ui::TableViewDelegate {
 public:
  using Block = std::function<void(const std::shared_ptr<TQCouponsModel>&)>;

  std::string className() const override { return "TQCouponsVC"; }
  // Registers the scene "TQCouponsVC" of the storyboard "TQPayVC".
  static void registerScene();

  void viewDidLoad() override;
  // A sheet from the bottom, its sides at the `left` constant.
  void viewWillLayoutSubviews() override;
  bool shouldAutorotate() const override { return false; }
  void loadData();
  void doCancel();
  void goToGameBox();

  long tableViewNumberOfRowsInSection(ui::TableView&, long section) override;
  ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView&, ui::IndexPath) override;

  std::weak_ptr<ui::View> couponsView;
  std::shared_ptr<ui::TableView> tableView;
  std::weak_ptr<ui::LayoutConstraint> left;
  std::vector<std::shared_ptr<TQCouponsModel>> dataSource;
  std::string money;
  Block couponsBlock;

 private:
  void layoutCard();
  std::shared_ptr<ui::LayoutConstraint> leftConstraint_;
  std::shared_ptr<ui::Label> titleL_, emptyL_;
  std::shared_ptr<ui::Button> closeBtn_, boxBtn_;
};
