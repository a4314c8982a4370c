/*
 * Shows the player's messages on top of the paged list base, opens a tapped one as a web page and
 * reports an unread one to the server. The reply's rows become TQUserMsgModel objects in
 * dataSource, and the cells draw from those same objects. When the server confirms a read, the
 * model is changed in place, so the redrawn row and the opener's count both follow from its one
 * status value.
 */
#include "platformsdk/usercenter/TQUserMsgVC.h"

#include <mutex>

#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Nib.h"
#include "platformsdk/core/KPTSdpNetTool.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/core/TQSuWebVC.h"
#include "platformsdk/core/TQValueText.h"
#include "platformsdk/usercenter/TQSuListReply.h"
#include "platformsdk/usercenter/TQUserMsgCell.h"

void TQUserMsgVC::registerScene() {
  static std::once_flag once;
  std::call_once(once, [] {
    TQUserMsgCell::registerNib();
    TQSuWebVC::registerScene();
    ui::Storyboard::registerScene("TQSuTabBarVC", "TQUserMsgVC",
                                  [] { return std::make_shared<TQUserMsgVC>(); });
  });
}

void TQUserMsgVC::viewDidLoad() {
  TQSuPagedListVC::viewDidLoad();
  _initUI();
}

void TQUserMsgVC::_initUI() {
  navTitleL()->setText("消息中心");
  navTitleL()->sizeToFit();
  const double top = navigationBottom();
  const cg::Rect bounds = view()->bounds();
  auto table = tableView();
  table->setFrame({0, top, bounds.size.width, bounds.size.height - top});
  table->registerNib("TQUserMsgCell", "TQUserMsgCell");
  table->rowHeight = 82;
  // Comes last, so the cell nib and the row height are set before the first rows arrive.
  tableViewDidTriggerHeaderRefresh();
}

ns::Dictionary TQUserMsgVC::listParameters() const {
  auto share = ShareVale::sharedInstance();
  ns::Dictionary d;
  d.setObject("username", share->userName());
  d.setObject("channel", TQValueText::value(share->chanelid()));
  return d;
}

std::vector<ns::Value> TQUserMsgVC::rowsOfList(const ns::Value& list) const {
  return TQSuListReply::models<TQUserMsgModel>(list);
}

ui::TableViewCellPtr TQUserMsgVC::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                 ui::IndexPath indexPath) {
  auto cell = std::dynamic_pointer_cast<TQUserMsgCell>(
      tableView.dequeueReusableCellWithIdentifier("TQUserMsgCell", indexPath));
  // Without a cell of the expected class the row is left to the base class.
  if (!cell) return TQSuPagedListVC::tableViewCellForRowAtIndexPath(tableView, indexPath);
  const auto row = static_cast<std::size_t>(indexPath.row);
  // A row past the end of the data leaves the cell without a new model instead of reading out of
  // range. A negative row turns into a huge unsigned number and fails the same test.
  if (row < dataSource().size()) cell->setModel(dataSource()[row].asObject<TQUserMsgModel>());
  return cell;
}

void TQUserMsgVC::tableViewDidSelectRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) {
  const auto row = static_cast<std::size_t>(indexPath.row);
  if (row >= dataSource().size()) return;
  auto model = dataSource()[row].asObject<TQUserMsgModel>();
  if (!model) return;
  auto board = ui::Storyboard::storyboardWithName(TQSuWebVC::kStoryboard);
  auto page = board ? std::dynamic_pointer_cast<TQSuWebVC>(
                          board->instantiateViewControllerWithIdentifier(TQSuWebVC::kScene))
                    : nullptr;
  if (page) {
    page->name = TQValueText::textOrEmpty(model->title);
    page->url = TQValueText::textOrEmpty(model->url);
    page->isShowSuperVc = true;
    if (auto nav = navigationController()) nav->pushViewController(page, true);
  }
  // A message already read sends nothing, so opening it again cannot lower the opener's count a
  // second time.
  if (!model->isRead()) readNewsWithModel(model, indexPath);
}

// Posts the message id and user name, and changes the row only on a reply whose "a" is 1. A
// refused or failed request passes silently: the status stays, the dot stays, and the next tap
// asks again.
void TQUserMsgVC::readNewsWithModel(const std::shared_ptr<TQUserMsgModel>& model,
                                    ui::IndexPath indexPath) {
  ns::Dictionary d;
  d.setObject("id", model->msgId);
  d.setObject("username", ShareVale::sharedInstance()->userName());
  // The screen may be closed before the reply comes, so it is held weakly. The model is held
  // strongly, which keeps it valid for the comparison below.
  std::weak_ptr<TQUserMsgVC> weak = std::static_pointer_cast<TQUserMsgVC>(self());
  KPTSdpNetTool::sharedTool()->PostWithURLString(
      "Mynews/news", ns::Value(std::move(d)),
      [weak, model, indexPath](const ns::Value& reply) {
        auto me = weak.lock();
        if (!me || reply["a"].intValue() != 1) return;
        // A second tap before the first answer sends a second request; the message is still
        // read once, so the opener's badge goes down once.
        const bool wasUnread = !model->isRead();
        // From here isRead() is true for this object, so wasUnread has to be taken before this
        // line.
        model->status = ns::Value("1");
        // The row may have gone with a reload meanwhile; only a row still showing this message
        // is redrawn.
        const auto row = static_cast<std::size_t>(indexPath.row);
        // Compares the object and not the message id: a newly loaded model of the same message
        // carries its own status and needs no redraw from this reply.
        if (row < me->dataSource().size() &&
            me->dataSource()[row].asObject<TQUserMsgModel>() == model)
          me->tableView()->reloadRowsAtIndexPaths({indexPath}, ui::TableViewRowAnimation::None);
        if (wasUnread && me->refreshBlock_) me->refreshBlock_();
      },
      [](const ns::ErrorPtr&) {});
}
