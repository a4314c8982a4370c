// Base screen of the user centre's paged lists: a plain table, the row models, the page counters,
// an optional pull-down header and an optional load-more footer, and one finish rule that settles
// both controls from the counters. Subclasses load the pages and fill the table. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/ViewController.h"

class TQRefreshViewController : public ui::ViewController,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate {
 public:
  static constexpr const char* kNoMoreDataTitle = "已全部加载完毕";
  static constexpr const char* kHeaderIdentifier = "refresh_header";
  static constexpr const char* kFooterIdentifier = "refresh_footer";

  std::string className() const override { return "TQRefreshViewController"; }

  void viewDidLoad() override;

  const std::shared_ptr<ui::Label>& navTitleL();
  const std::shared_ptr<ui::TableView>& tableView();
  std::vector<ns::Value>& dataSource() { return dataSource_; }
  int page() const { return page_; }
  void setPage(int page) { page_ = page; }
  int totalPage() const { return totalPage_; }
  void setTotalPage(int totalPage) { totalPage_ = totalPage; }
  const std::shared_ptr<ui::View>& defaultFooterView();

  bool showRefreshHeader() const { return showRefreshHeader_; }
  void setShowRefreshHeader(bool show);
  bool showRefreshFooter() const { return showRefreshFooter_; }
  void setShowRefreshFooter(bool show);
  bool isHeaderRefreshing() const;
  bool isFooterRefreshing() const;

  // Hooks for subclasses: load page 1, load the next page.
  virtual void tableViewDidTriggerHeaderRefresh() {}
  virtual void tableViewDidTriggerFooterRefresh() {}
  void autoTriggerHeaderRefresh();
  // Settles the controls in the next turn of the main queue, from the counters as they stand
  // then; the posted work keeps the screen alive until it has run.
  void tableViewDidFinishTriggerHeader(bool isHeader, bool reload);

  long tableViewNumberOfRowsInSection(ui::TableView&, long) override { return 0; }
  std::optional<long> numberOfSectionsInTableView(ui::TableView&) override { return 1; }
  ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                      ui::IndexPath indexPath) override;

 private:
  void finish(bool isHeader, bool reload);

  std::shared_ptr<ui::Label> navTitleL_;
  std::shared_ptr<ui::TableView> tableView_;
  std::vector<ns::Value> dataSource_;
  int page_ = 0;
  int totalPage_ = 0;
  bool showRefreshHeader_ = false;
  bool showRefreshFooter_ = false;
  std::shared_ptr<ui::View> defaultFooterView_;
};
