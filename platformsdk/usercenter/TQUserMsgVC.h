// The message centre ("消息中心"): the platform's messages to the player, page by page, with a dot
// on each unread one. Opening a message pushes its web page and, when it was unread, marks it read
// on the server; once the server confirms, the row loses its dot and the opener's refreshBlock
// runs (the home lowers its unread count). Registered in the storyboard "TQSuTabBarVC" under its
// class name. Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "platformsdk/usercenter/TQSuPagedListVC.h"
#include "platformsdk/usercenter/TQUserMsgModel.h"

class TQUserMsgVC : public TQSuPagedListVC {
 public:
  std::string className() const override { return "TQUserMsgVC"; }
  // Registers the screen and its cell nib, and the web page screen it opens (once).
  static void registerScene();

  const std::function<void()>& refreshBlock() const { return refreshBlock_; }
  void setRefreshBlock(std::function<void()> block) { refreshBlock_ = std::move(block); }

  void viewDidLoad() override;

  ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                      ui::IndexPath indexPath) override;
  void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
  void readNewsWithModel(const std::shared_ptr<TQUserMsgModel>& model, ui::IndexPath indexPath);

 protected:
  std::string listPath() const override { return "Mynews/listnews"; }
  ns::Dictionary listParameters() const override;
  bool firstPageReadsStatus() const override { return true; }
  ns::Value listRows(const ns::Value& reply) const override { return reply["c"]; }
  ns::Value listNowPage(const ns::Value& reply) const override { return reply["nowpage"]; }
  ns::Value listTotalPage(const ns::Value& reply) const override { return reply["allnum"]; }
  std::vector<ns::Value> rowsOfList(const ns::Value& list) const override;

 private:
  void _initUI();
  std::function<void()> refreshBlock_;
};
