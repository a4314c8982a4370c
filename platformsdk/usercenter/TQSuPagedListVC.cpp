/*
 * Runs the paging for the lists built on it. Header and footer pulls both end in requestPage,
 * which sends the subclass's parameters plus the page number and sorts the reply into the rows and
 * counters. The subclass hooks are called from there in a fixed order, and a reply that arrives
 * after the screen is gone is dropped.
 */
#include "platformsdk/usercenter/TQSuPagedListVC.h"

#include "platform/uikit/Application.h"
#include "platform/uikit/Window.h"
#include "platformsdk/core/KPTSdpNetTool.h"
#include "platformsdk/core/TQValueText.h"
#include "platformsdk/uikit/KPTMessage.h"
#include "platformsdk/uikit/PPGeometry.h"
#include "platformsdk/usercenter/TQSuListReply.h"

bool TQSuPagedListVC::hasBottomInset() {
  // The system check comes first, so the insets are not read where the system does not have them.
  if (!PPSystemIsAtLeast11()) return false;
  auto key = ui::Application::sharedApplication()->keyWindow();
  return key && key->safeAreaInsets().bottom > 0;
}

double TQSuPagedListVC::navigationBottom() { return hasBottomInset() ? 88 : 64; }

std::vector<ns::Value> TQSuPagedListVC::rowsOfList(const ns::Value& list) const {
  return TQSuListReply::bareRows(list);
}

void TQSuPagedListVC::didRefuseFirstPage(const ns::Value& reply) {
  KPTMessage::showMessage(TQValueText::text(reply["b"]), view());
}

void TQSuPagedListVC::tableViewDidTriggerHeaderRefresh() { requestPage(1, true); }

void TQSuPagedListVC::tableViewDidTriggerFooterRefresh() {
  // From page 2 this asks for page 3; a page number in the reply then replaces the 3.
  setPage(page() + 1);
  requestPage(page(), false);
}

void TQSuPagedListVC::appendRows(const ns::Value& list) {
  for (auto& row : rowsOfList(list)) dataSource().push_back(std::move(row));
}

// The reply is handled by the page and the flag captured here, not by the screen's state when it
// arrives.
void TQSuPagedListVC::requestPage(int page, bool first) {
  ns::Dictionary parameters = listParameters();
  parameters.setObject("pagecode", ns::Value(page));
  std::weak_ptr<TQSuPagedListVC> weak = std::static_pointer_cast<TQSuPagedListVC>(self());
  KPTSdpNetTool::sharedTool()->PostWithURLString(
      listPath(), ns::Value(std::move(parameters)),
      [weak, page, first](const ns::Value& reply) {
        auto me = weak.lock();
        if (!me) return;
        if (first) {
          if (me->firstPageReadsStatus() && reply["a"].intValue() != 1) {
            me->didRefuseFirstPage(reply);
            return;
          }
          // The old rows go only once an accepted reply is here, so a failed or refused refresh
          // leaves the list as it was.
          me->dataSource().clear();
          me->appendRows(me->listRows(reply));
          // The hook sees the new rows, but page and total still have their earlier values.
          me->didLoadFirstPage();
          me->setPage(TQSuListReply::page(me->listNowPage(reply), page));
          // A reply without a total counts as 0 pages.
          me->setTotalPage(TQSuListReply::page(me->listTotalPage(reply), 0));
          me->setShowRefreshFooter(true);
          me->tableViewDidFinishTriggerHeader(true, true);
          return;
        }
        me->appendRows(me->listRows(reply));
        me->setPage(TQSuListReply::page(me->listNowPage(reply), page));
        me->tableViewDidFinishTriggerHeader(false, true);
      },
      [weak, first](const ns::ErrorPtr&) {
        if (auto me = weak.lock()) me->tableViewDidFinishTriggerHeader(first, false);
      });
}
