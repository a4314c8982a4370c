// The reply page: the comment as the table's header, its paged replies and the input bar to post
// a reply ("pid" is the comment's id). Pushed by the comment page after it set headModel.
// Created in code. Main thread only.
#pragma once

#include <memory>

#include "platformsdk/usercenter/TQPingListVC.h"
#include "platformsdk/usercenter/TQPingTwoHead.h"

class TQPingTwoVC : public TQPingListVC {
 public:
  std::string className() const override { return "TQPingTwoVC"; }

  std::shared_ptr<TQPingModel> headModel;
  // Made on first use from its nib: the view's width, headModel's header height.
  const std::shared_ptr<TQPingTwoHead>& headView();
  void setHeadModel(const std::shared_ptr<TQPingModel>& model) { headModel = model; }

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewWillLayoutSubviews() override;

  ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                      ui::IndexPath indexPath) override;

 protected:
  std::string listPath() const override { return "Sdkcomments/listscomments"; }
  ns::Dictionary listParameters() const override;
  ns::Dictionary commitParameters(const std::string& text) const override;

 private:
  void layoutParts();
  std::shared_ptr<TQPingTwoHead> headView_;
};
