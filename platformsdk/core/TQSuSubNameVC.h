// The user centre's "小号管理" screen: the account's sub-accounts with their game roles
// (expandable rows), adding and renaming sub-accounts, and the user-centre logout, which it
// leaves to its owner's logoutBlock. The list is fetched on load and after each change. One change
// at a time: while an add or a rename is out a HUD covers the screen and a second one sends
// nothing. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/ViewController.h"
#include "platformsdk/core/TQSuSubNameModel.h"
#include "platformsdk/uikit/TQBusyGuard.h"

class TQSuSubNameVC : public ui::ViewController,
                      public ui::TableViewDataSource,
                      public ui::TableViewDelegate {
 public:
  std::string className() const override { return "TQSuSubNameVC"; }
  // Registers the scene "TQSuSubNameVC" of the storyboard "TQSuTabBarVC" and the cell nib (once).
  static void registerScene();

  std::shared_ptr<ui::ImageView> iconView;
  std::shared_ptr<ui::Label> nameL;
  std::shared_ptr<ui::TableView> tableView;
  std::vector<std::shared_ptr<TQSuSubNameModel>> dataSource;
  std::function<void()> logoutBlock;
  std::string iconUrl;

  void loadView() override;
  void viewDidLoad() override;

  void addSubName();
  void doLogout();
  void loadData();
  void addSubNameWithName(const std::string& name);
  void showEditSubnameAlterWithModel(const std::shared_ptr<TQSuSubNameModel>& model);
  void doEditSubNameWithModel(const std::shared_ptr<TQSuSubNameModel>& model,
                              const std::string& nickname);

  long tableViewNumberOfRowsInSection(ui::TableView&, long) override;
  ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                      ui::IndexPath indexPath) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView&,
                                                         ui::IndexPath indexPath) override;
  void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

 private:
  void _initUI();
  // Sends an add (answered in code/msg) or a rename (answered in a/b) under the HUD, unless one
  // is out; a success reloads the list.
  void change(const std::string& path, ns::Dictionary parameters, bool add);
  // An alert with one text field; "确认" hands over a name of 1 to 8 units, else toasts.
  void askForName(const std::string& title, std::function<void(const std::string&)> done);

  TQBusyGuard changing_;
};
