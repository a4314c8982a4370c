// What the activity and guide lists share: a paged list of the game's posts read through the
// plain front end (page 1 on load, further pages through the auto footer installed after the
// first answer), an empty-list view centred on the table, and rows that open the post's address
// in the platform web page screen pushed onto the tab's navigation controller. Subclasses give
// the endpoint, the parameters, the cell and the empty text. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platformsdk/uikit/TQRefreshViewController.h"

class TQSuPostListVC : public TQRefreshViewController {
 public:
  void viewDidLoad() override;
  void viewWillLayoutSubviews() override;
  void tableViewDidTriggerHeaderRefresh() override;
  void tableViewDidTriggerFooterRefresh() override;
  // The empty-list view, made on first use.
  const std::shared_ptr<ui::View>& tempView();

  long tableViewNumberOfRowsInSection(ui::TableView&, long) override;
  ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                      ui::IndexPath indexPath) override;
  void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

 protected:
  virtual const char* path() const = 0;
  virtual const char* cellName() const = 0;
  virtual const char* emptyText() const = 0;
  virtual double rowHeight() const = 0;
  virtual bool pullDown() const = 0;
  // The parameters in the order sent, "pagecode" excluded.
  virtual std::vector<std::pair<std::string, ns::Value>> parameters() const = 0;
  virtual void fillCell(ui::TableViewCell& cell, const ns::Value& dic) = 0;

 private:
  ns::Value request(int pagecode) const;
  std::shared_ptr<ui::View> tempView_;
};
