// The sub-account picker, last step of the login road: lists the account's sub-accounts, adds
// one, checks the chosen one with the server and hands it to the login controller through
// loginBlock. A refused check clears the list and removes the picker, so the user logs in anew.
// Every failure shows the player why ("服务器错误" when the server gives no reason). A list that
// did not come (no reply, or a reply without one) leaves its reason and a retry button in the
// list's place: the picker covers the login window's tabs, so without it the only way on would be
// a new sub-account. Each load starts from an empty list, and only the answer to the newest list
// request (a load, or an add, which answers the whole list) is shown.
// Made once per login controller and re-used; each display calls loadData. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/View.h"
#include "platform/uikit/ViewController.h"
#include "platformsdk/core/TQSubViewModel.h"

class TQSubView : public ui::View, public ui::TableViewDataSource, public ui::TableViewDelegate {
 public:
  using ui::View::View;
  std::string className() const override { return "TQSubView"; }
  static void registerNib();

  std::shared_ptr<ui::TableView> tableView;
  std::vector<std::shared_ptr<TQSubViewModel>> dataSource;
  std::shared_ptr<ui::Label> nameL;
  std::shared_ptr<ui::ImageView> iconView;
  std::weak_ptr<ui::ViewController> myVC;
  std::function<void(const std::shared_ptr<TQSubViewModel>&)> loginBlock;
  // In the list's place while it loads, when it failed (with retryBtn) or came back empty.
  std::shared_ptr<ui::View> statusView;
  std::shared_ptr<ui::Label> statusL;
  std::shared_ptr<ui::Button> retryBtn;

  void awakeFromNib() override;
  // Shows the account's name and asks for its sub-accounts.
  void loadData();
  // The retry button: asks for the list again, only after a failure (so once while it is out).
  void reloadList();
  // The add button: asks for a name of 1 to 8 units in an alert.
  void addSub();
  void addSubNameWithName(const std::string& name);
  void checkLoginDataWithModel(const std::shared_ptr<TQSubViewModel>& model);
  void showAlterWithTitle(const std::string& message);
  void doLogout();

  long tableViewNumberOfRowsInSection(ui::TableView&, long) override;
  ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                      ui::IndexPath indexPath) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView&, ui::IndexPath) override {
    return 55;
  }
  void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

 private:
  enum class ListState { Loading, Failed, Empty, Filled };
  // The list, or `text` in its place (with the retry button when the load failed).
  void showListState(ListState state, const std::string& text = "");
  // The rows of dataSource, or the empty list's hint.
  void showList();
  void listFailed(const std::string& reason);

  ListState listState_ = ListState::Filled;
  // Raised by each load and by each add's list taken: a list answer counts only if it answers the
  // newest request of the account shown.
  unsigned listTicket_ = 0;
};
