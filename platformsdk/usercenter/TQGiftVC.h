// The gift-pack page, third page of the welfare tab: the game's packs of one kind at a time
// (the kind is the selected kind button's tag, sent as "lx"), read whole through the plain front
// end when the view loads, on each change of kind and after each successful claim. An answer
// that is not an array shows no rows. Scene "TQGiftVC" of the storyboard "TQSuTabBarVC".
// Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/LayoutConstraint.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/ViewController.h"

class TQGiftVC : public ui::ViewController,
                 public ui::TableViewDataSource,
                 public ui::TableViewDelegate {
 public:
  static constexpr double kRowHeight = 120;

  std::string className() const override { return "TQGiftVC"; }

  // Outlets.
  std::weak_ptr<ui::View> giftView;
  std::weak_ptr<ui::View> btnsView;
  std::weak_ptr<ui::Button> oneBtn;
  std::weak_ptr<ui::TableView> tableView;
  std::weak_ptr<ui::LayoutConstraint> tableViewH;
  // The selected kind button.
  std::weak_ptr<ui::Button> nowBtn;
  std::vector<ns::Value> dataSource;

  // The scene's layout: the kind buttons (tags 1, 2, 3) over the table.
  void loadView() override;
  void viewDidLoad() override;
  void viewWillLayoutSubviews() override;
  void loadData();
  void doBtnClick(const std::shared_ptr<ui::Button>& sender);

  long tableViewNumberOfRowsInSection(ui::TableView&, long) override;
  ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                      ui::IndexPath indexPath) override;
};
