// The paging of the user centre's lists, written once: page 1 empties the rows and appends the
// reply's, the next page raises the page before it asks, the counters come from the reply, the
// load-more footer comes on after the first good page, and the base screen's finish rule settles
// the controls. Subclasses say where the list lives (path, parameters, where a reply keeps its rows
// and counters), how an item becomes a row, and what else page 1 shows (an empty-list view) or a
// refused page 1 does. Replies are untrusted: a list that is not an array adds no rows, and a
// reply without a page number keeps the page that was asked for, so a page is never fetched
// twice. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platformsdk/uikit/TQRefreshViewController.h"

class TQSuPagedListVC : public TQRefreshViewController {
 public:
  std::string className() const override { return "TQSuPagedListVC"; }

  // Page 1 and the next page, through the plain front end.
  void tableViewDidTriggerHeaderRefresh() override;
  void tableViewDidTriggerFooterRefresh() override;

  long tableViewNumberOfRowsInSection(ui::TableView&, long) override {
    return static_cast<long>(dataSource().size());
  }

  // Top of a list under the navigation bar: 64, or 88 on a device with a bottom safe area.
  static double navigationBottom();
  // Whether the key window has a bottom safe-area inset (on a system that reports one).
  static bool hasBottomInset();

 protected:
  virtual std::string listPath() const = 0;
  // The request's keys before "pagecode", in order; nil values leave their keys out.
  virtual ns::Dictionary listParameters() const = 0;
  // Whether page 1 needs "a" equal to 1 (else didRefuseFirstPage runs and nothing changes).
  virtual bool firstPageReadsStatus() const = 0;
  // A page 1 refused by its "a": by default "b" is toasted and nothing else happens (the rows, the
  // page and the controls stay as they were).
  virtual void didRefuseFirstPage(const ns::Value& reply);
  // Runs once page 1's rows are in place, before the controls settle.
  virtual void didLoadFirstPage() {}
  // Where a reply keeps its rows and counters; the default is the top level
  // ("lists", "now_page", "total_page").
  virtual ns::Value listRows(const ns::Value& reply) const { return reply["lists"]; }
  virtual ns::Value listNowPage(const ns::Value& reply) const { return reply["now_page"]; }
  virtual ns::Value listTotalPage(const ns::Value& reply) const { return reply["total_page"]; }
  // The rows of a reply's list, in order. The default keeps its dictionaries.
  virtual std::vector<ns::Value> rowsOfList(const ns::Value& list) const;

 private:
  void requestPage(int page, bool first);
  void appendRows(const ns::Value& list);
};
