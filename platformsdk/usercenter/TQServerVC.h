// The server-opening page, fourth page of the welfare tab: the game's server openings, paged
// through an auto footer installed after the first answer, with the explanation of dynamic
// openings as the table's header when the server says it opens them so. A plain screen with its
// own page counters and end-of-load rule (it has no pull-down header). Scene "TQServerVC" of the
// storyboard "TQSuTabBarVC". Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/ViewController.h"

class TQServerVC : public ui::ViewController,
                   public ui::TableViewDataSource,
                   public ui::TableViewDelegate {
 public:
  static constexpr const char* kNoMoreDataTitle = "已全部加载完毕";
  static constexpr const char* kFooterIdentifier = "refresh_footer";

  std::string className() const override { return "TQServerVC"; }

  std::vector<ns::Value> dataSource;
  int page = 0;
  int totalPage = 0;
  // Stored only: this page never installs a header.
  bool showRefreshHeader = false;
  bool showRefreshFooter() const { return showRefreshFooter_; }
  void setShowRefreshFooter(bool show);
  // Outlet.
  std::weak_ptr<ui::TableView> tableView;
  // The explanation header, made on first use.
  const std::shared_ptr<ui::View>& headView();

  // The scene's layout: a table over the whole page.
  void loadView() override;
  void viewDidLoad() override;
  void tableViewDidTriggerHeaderRefresh();
  void tableViewDidTriggerFooterRefresh();
  // Settles the footer in the next turn of the main queue.
  void tableViewDidFinishTriggerHeader(bool isHeader, bool reload);

  long tableViewNumberOfRowsInSection(ui::TableView&, long) override;
  ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                      ui::IndexPath indexPath) override;

 private:
  void finish(bool isHeader, bool reload);
  ns::Value parameters(int pagecode) const;

  bool showRefreshFooter_ = false;
  std::shared_ptr<ui::View> headView_;
};
