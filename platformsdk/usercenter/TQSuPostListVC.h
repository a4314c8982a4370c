// What the activity and guide lists share: a paged list of the game's posts read through the
// plain front end at the top level of the reply, with no status read (page 1 on load, further
// pages through the auto footer installed after the first answer), an empty-list view centred on
// the table, and rows that open the post's address in the platform web page screen pushed onto
// the tab's navigation controller. Subclasses give the endpoint, the parameters, the cell and the
// empty text. Main thread only.
#pragma once

#include <memory>

#include "platformsdk/usercenter/TQSuPagedListVC.h"

class TQSuPostListVC : public TQSuPagedListVC {
 public:
  void viewDidLoad() override;
  void viewWillLayoutSubviews() override;
  // The empty-list view, made on first use.
  const std::shared_ptr<ui::View>& tempView();

  ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                      ui::IndexPath indexPath) override;
  void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

 protected:
  virtual const char* cellName() const = 0;
  virtual const char* emptyText() const = 0;
  virtual double rowHeight() const = 0;
  // The height the row's nib is drawn at.
  virtual double designedRowHeight() const = 0;
  virtual bool pullDown() const = 0;
  virtual void fillCell(ui::TableViewCell& cell, const ns::Value& dic) = 0;

  bool firstPageReadsStatus() const override { return false; }
  // The empty-list view comes when page 1 has no rows and goes when it has some.
  void didLoadFirstPage() override;

 private:
  std::shared_ptr<ui::View> tempView_;
};
