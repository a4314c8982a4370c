/*
 * Runs the sub-account picker from loading the list to handing over the chosen account. loadData
 * empties the rows and asks for the list; the answer goes through showList or listFailed, and both
 * end in showListState, which decides what is visible. A tapped row goes to
 * checkLoginDataWithModel, which calls loginBlock on success and otherwise explains the refusal
 * and leaves through doLogout. Loads and adds share listTicket_, so an overtaken answer cannot
 * replace a newer list. The owner has to set myVC before an alert can appear, and loginBlock
 * before a choice can lead on.
 */
#include "platformsdk/core/TQSubView.h"

#include <mutex>

#include "platform/device/DeviceProfile.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Utf16.h"
#include "platform/net/UrlError.h"
#include "platform/uikit/AlertController.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/Nib.h"
#include "platform/uikit/TextField.h"
#include "platformsdk/core/KPTSdpNetTool.h"
#include "platformsdk/core/NetWorkManager.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/core/TQApi.h"
#include "platformsdk/core/TQLoginNibParts.h"
#include "platformsdk/core/TQSubViewCell.h"
#include "platformsdk/core/TQValueText.h"
#include "platformsdk/uikit/KPTMessage.h"
#include "platformsdk/uikit/NSString+URLEncode.h"
#include "platformsdk/uikit/TQProgressHUD.h"
#include "platformsdk/uikit/UIImageView+TQExtension.h"

namespace {

// The name an alert's text field holds, when it has 1 to 8 UTF-16 units.
std::optional<std::string> validName(const std::shared_ptr<ui::AlertController>& alert) {
  // A null alert counts as an invalid name, so callers can pass the result of a weak lock
  // directly. The length is in UTF-16 units, not in visible characters: "小号一" counts 3, while an
  // emoji outside the basic plane counts 2, so four of those fill the limit of 8 and a fifth is
  // refused.
  if (!alert || alert->textFields().empty()) return std::nullopt;
  const std::string& name = alert->textFields().front()->text();
  const auto length = ns::utf16::length(name);
  if (length < 1 || length >= 9) return std::nullopt;
  return name;
}

// Why the list request got no reply, as the player reads it.
std::string subListFailure(const ns::ErrorPtr& error) {
  // The timeout is tested by domain and code together, since a code has meaning only within its
  // domain. Whatever is neither a timeout nor a request that was never sent is put down to the
  // server.
  if (error && error->domain() == ns::URLErrorDomain && error->code() == ns::kUrlErrorTimedOut)
    return "网络超时，请稍后再试";
  if (NetWorkManager::neverSent(error)) return "网络连接失败，请检查网络";
  return "服务器错误";
}

}  // namespace

void TQSubView::registerNib() {
  static std::once_flag once;
  std::call_once(once, [] {
    TQSubViewCell::registerNib();
    ui::Nib::registerNib("TQSubView", [](const std::shared_ptr<ns::Object>&) {
      using namespace TQLoginNibParts;
      auto v = std::make_shared<TQSubView>(cg::Rect{0, 0, 300, 310});
      v->setBackgroundColor(ui::Color::whiteColor());
      v->iconView = std::make_shared<ui::ImageView>(cg::Rect{15, 12, 36, 36});
      // Half of the 36-point side, which makes the icon a circle; clipping is what cuts the image
      // to it.
      v->iconView->layer()->cornerRadius = 18;
      v->iconView->setClipsToBounds(true);
      v->addSubview(v->iconView);
      v->nameL = label(*v, {60, 12, 150, 36}, "", 15);
      v->nameL->setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
      auto add = textButton(*v, {210, 8, 80, 44}, "添加小号");
      onTap<TQSubView>(add, v, [](TQSubView& s, ui::Control&) { s.addSub(); });
      label(*v, {15, 52, 270, 20}, "请选择小号进入游戏", 12);
      // With rows of 55 points, the height of 225 shows four whole rows (220) and the list scrolls
      // beyond that.
      v->tableView =
          std::make_shared<ui::TableView>(cg::Rect{10, 75, 280, 225}, ui::TableViewStyle::Plain);
      v->addSubview(v->tableView);
      // In the list's place, high in it: a toast on the picker shows two thirds of the way down
      // and would take the retry tap.
      v->statusView = std::make_shared<ui::View>(v->tableView->frame());
      v->addSubview(v->statusView);
      v->statusL = label(*v->statusView, {10, 4, 260, 52}, "", 14);
      v->statusL->setTextAlignment(ui::TextAlignment::Center);
      // One line for the heading that listFailed puts before the line break and two for the
      // reason; a longer reason is cut at its end.
      v->statusL->setNumberOfLines(3);
      v->statusL->setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
      v->retryBtn = mainButton(*v->statusView, {80, 60, 120, 44}, "重新加载");
      onTap<TQSubView>(v->retryBtn, v, [](TQSubView& s, ui::Control&) { s.reloadList(); });
      return std::vector<std::shared_ptr<ns::Object>>{v};
    });
  });
}

// Runs once the nib's parts are set, as it uses tableView, statusView, statusL and retryBtn
// without a check. The cell nib is registered under the same identifier that
// tableViewCellForRowAtIndexPath dequeues.
void TQSubView::awakeFromNib() {
  tableView->setBackgroundColor(ui::Color::clearColor());
  tableView->registerNib("TQSubViewCell", "TQSubViewCell");
  tableView->rowHeight = 55;
  auto me = std::static_pointer_cast<TQSubView>(self());
  tableView->setDataSource(me);
  tableView->setDelegate(me);
  showListState(ListState::Filled);
}

void TQSubView::loadData() {
  auto share = ShareVale::sharedInstance();
  nameL->setText(TQValueText::textOrEmpty(share->userName()));
  // The rows shown belong to the list asked for now; an answer to an earlier request (another
  // account's, or one a newer list has overtaken) is dropped.
  dataSource.clear();
  tableView->reloadData();
  showListState(ListState::Loading, "正在加载小号列表…");
  // Taken before sending, and compared in both callbacks. If the player's load holds ticket 1 and
  // a second load raises the counter to 2, the answer to the first finds 1 != 2 and returns before
  // it touches the icon, the rows or the status.
  const unsigned ticket = ++listTicket_;
  ns::Dictionary d;
  d.setObject("z", share->userName());
  d.setObject("c", TQValueText::value(share->gameID()));
  d.setObject("e", TQValueText::value(share->chanelid()));
  d.setObject("f", TQValueText::value(share->appID()));
  d.setObject("t", ns::Value(std::string("ios")));
  // The reply's toast keeps the picker alive until it runs; the rest holds it weakly.
  auto strong = std::static_pointer_cast<TQSubView>(self());
  NetWorkManager::sharedInstance()->PostCouponURL(
      "loginxiao/xiaohao", ns::Value(std::move(d)),
      [strong, ticket](const ns::Value& reply) {
        if (ticket != strong->listTicket_) return;
        const ns::Value& data = reply["data"];
        if (data.isArray() && data.count() >= 1) {
          TQExtension::setGameIconWithUrlStr(
              strong->iconView, TQValueText::textOrEmpty(reply["headimage"]), "tq_noPic.png");
          // showList looks at the rows built here, not at the reply, so an array that gives no
          // models ends in the empty hint and not in a blank table.
          strong->dataSource = TQSubViewModel::modelsWithArray(data);
          strong->showList();
          return;
        }
        strong->iconView->setImage(
            ui::Image::imageNamed("tq_noPic.png", URLEncode::getSdkBundle()));
        // Only an empty array gets here, as a filled one returned above. It counts as an answer,
        // so it must not reach listFailed, which would offer a retry.
        if (data.isArray()) {
          // The account has no sub-account yet: adding one is the way on, and the server's word
          // (when it has one) says so; no failure is made up.
          strong->showList();
          KPTMessage::showMessage(TQValueText::text(reply["msg"]), strong);
          return;
        }
        // No list: the server said no, or its reply did not read.
        const std::string reason = TQValueText::said(reply["msg"]);
        KPTMessage::showMessage(reason, strong);
        strong->listFailed(reason);
      },
      [strong, ticket](const ns::ErrorPtr& error) {
        if (ticket != strong->listTicket_) return;
        const std::string reason = subListFailure(error);
        KPTMessage::showMessage(reason, strong);
        strong->listFailed(reason);
      });
}

void TQSubView::reloadList() {
  // loadData switches the state to Loading before it sends, which is why a second quick tap finds
  // no Failed state and sends nothing.
  if (listState_ == ListState::Failed) loadData();
}

void TQSubView::listFailed(const std::string& reason) {
  showListState(ListState::Failed, "小号列表加载失败\n" + reason);
}

void TQSubView::showList() {
  tableView->reloadData();
  if (dataSource.empty())
    showListState(ListState::Empty, "暂无小号，请点击“添加小号”");
  else
    showListState(ListState::Filled);
}

// Sets all parts together, so that no piece of the previous state stays visible. Loading and
// Failed hide the table; Empty keeps it, without rows, and lays the hint over it; Filled hides the
// status view and, through the default text, clears its label. The retry button shows in Failed
// alone.
void TQSubView::showListState(ListState state, const std::string& text) {
  listState_ = state;
  tableView->setHidden(state == ListState::Loading || state == ListState::Failed);
  statusView->setHidden(state == ListState::Filled);
  statusL->setText(text);
  retryBtn->setHidden(state != ListState::Failed);
}

void TQSubView::addSub() {
  // The picker is a view and cannot present an alert itself, so it needs the controller its owner
  // put in myVC; without one the tap does nothing.
  auto controller = myVC.lock();
  if (!controller) return;
  auto alert = ui::AlertController::alertControllerWithTitle("添加新小号", "",
                                                             ui::AlertControllerStyle::Alert);
  alert->addTextFieldWithConfigurationHandler(
      [](ui::TextField& f) { f.setPlaceholder("名称不能超过8个字符"); });
  alert->addAction(
      ui::AlertAction::actionWithTitle("取消", ui::AlertActionStyle::Destructive, nullptr));
  std::weak_ptr<TQSubView> weak = std::static_pointer_cast<TQSubView>(self());
  // The alert owns its actions and they own their handlers, so a strong pointer to the alert in
  // this handler would keep it alive for good.
  std::weak_ptr<ui::AlertController> weakAlert = alert;
  alert->addAction(ui::AlertAction::actionWithTitle(
      "确认", ui::AlertActionStyle::Default, [weak, weakAlert](ui::AlertAction&) {
        auto me = weak.lock();
        if (!me) return;
        me->endEditing(true);
        // The name is read when the button is tapped, after the player has typed. A refused name
        // sends nothing, and the player has to open the alert again.
        auto name = validName(weakAlert.lock());
        if (!name) {
          KPTMessage::showMessage(std::string("请输入有效字符"), me);
          return;
        }
        me->addSubNameWithName(*name);
      }));
  controller->presentViewController(alert, true, nullptr);
}

void TQSubView::addSubNameWithName(const std::string& name) {
  auto share = ShareVale::sharedInstance();
  TQProgressHUD::showHUDAddedTo(self(), true);
  ns::Dictionary d;
  d.setObject("z", share->userName());
  d.setObject("c", TQValueText::value(share->gameID()));
  d.setObject("e", TQValueText::value(share->chanelid()));
  d.setObject("f", TQValueText::value(share->appID()));
  d.setObject("x", ns::Value(name));
  d.setObject("t", ns::Value(std::string("ios")));
  std::weak_ptr<TQSubView> weak = std::static_pointer_cast<TQSubView>(self());
  // Remembers the current ticket without raising it, so a load still out stays valid in case the
  // add fails.
  const unsigned ticket = listTicket_;
  NetWorkManager::sharedInstance()->PostCouponURL(
      "loginxiao/addxiaohao", ns::Value(std::move(d)),
      [weak, ticket](const ns::Value& reply) {
        auto me = weak.lock();
        if (!me) return;
        // Hidden before the ticket is compared, otherwise an add whose list is dropped would leave
        // the HUD over the picker.
        TQProgressHUD::hideHUDForView(me, true);
        if (reply["code"].intValue() == 1) {
          // The whole list after the add: newer than a load still out, unless a load began since
          // (another account's, or a retry), whose answer decides.
          if (ticket != me->listTicket_) return;
          // Makes a load that is still out stale. With the ticket at 2 when the add was sent,
          // success raises it to 3, and the load's answer for 2 is dropped. Had a new load raised
          // it to 3 in the meantime, the test above would have dropped the add's list instead.
          ++me->listTicket_;
          me->dataSource = TQSubViewModel::modelsWithArray(reply["data"]);
          me->showList();
        } else {
          KPTMessage::showMessage(TQValueText::said(reply["msg"]));
        }
      },
      [weak](const ns::ErrorPtr&) {
        if (auto me = weak.lock()) TQProgressHUD::hideHUDForView(me, true);
        KPTMessage::showMessage(std::string("服务器错误"));
      });
}

// Asks the server to accept the chosen sub-account before the login goes on. model must not be
// null, as its username is read at once; that username identifies the account in the request,
// while the rows show the nickname.
void TQSubView::checkLoginDataWithModel(const std::shared_ptr<TQSubViewModel>& model) {
  auto share = ShareVale::sharedInstance();
  TQProgressHUD::showHUDAddedTo(self(), true);
  ns::Dictionary d;
  d.setObject("username", share->userName());
  d.setObject("cpsId", TQValueText::value(share->chanelid()));
  d.setObject("gid", TQValueText::value(share->gameID()));
  d.setObject("xh", model->username);
  d.setObject("login_device", ns::Value(share->phoneType()));
  d.setObject("version", ns::Value(std::string(TQApi::kSdkVersion)));
  d.setObject("imeil", TQValueText::value(dev::DeviceProfile::current()->advertisingIdentifier));
  std::weak_ptr<TQSubView> weak = std::static_pointer_cast<TQSubView>(self());
  KPTSdpNetTool::sharedTool()->PostWithURLString(
      "Index/adddllog", ns::Value(std::move(d)),
      [weak, model](const ns::Value& reply) {
        auto me = weak.lock();
        if (!me) return;
        TQProgressHUD::hideHUDForView(me, true);
        // This endpoint answers in a and b, unlike the list and add requests, which use data, code
        // and msg. A value of 1 or more in a means accepted; 0 or less leads to the alert with the
        // text from b.
        if (reply["a"].intValue() > 0) {
          if (me->loginBlock) me->loginBlock(model);
        } else {
          me->showAlterWithTitle(TQValueText::said(reply["b"]));
        }
      },
      [weak](const ns::ErrorPtr&) {
        auto me = weak.lock();
        if (!me) return;
        TQProgressHUD::hideHUDForView(me, true);
        // Without an answer nothing has been refused, so the rows stay and the player can tap one
        // again, whereas a refusal leads through the alert to doLogout.
        KPTMessage::showMessage(std::string("服务器错误"), me);
      });
}

void TQSubView::showAlterWithTitle(const std::string& message) {
  auto controller = myVC.lock();
  if (!controller) return;
  auto alert = ui::AlertController::alertControllerWithTitle("提示", message,
                                                             ui::AlertControllerStyle::Alert);
  std::weak_ptr<TQSubView> weak = std::static_pointer_cast<TQSubView>(self());
  // The only button, so confirming the message leads out of the picker.
  alert->addAction(ui::AlertAction::actionWithTitle("确定", ui::AlertActionStyle::Default,
                                                    [weak](ui::AlertAction&) {
                                                      if (auto me = weak.lock()) me->doLogout();
                                                    }));
  controller->presentViewController(alert, true, nullptr);
}

// Works on the screen only: it sends no request and leaves the values in ShareVale as they are.
// The view can be shown again afterwards, and loadData then fills it anew.
void TQSubView::doLogout() {
  dataSource.clear();
  tableView->reloadData();
  removeFromSuperview();
}

long TQSubView::tableViewNumberOfRowsInSection(ui::TableView&, long) {
  return static_cast<long>(dataSource.size());
}

ui::TableViewCellPtr TQSubView::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                               ui::IndexPath indexPath) {
  auto cell = std::dynamic_pointer_cast<TQSubViewCell>(
      table.dequeueReusableCellWithIdentifier("TQSubViewCell", indexPath));
  // The row is checked against dataSource before it is used as an index; a row outside it gets the
  // cell back without its texts set.
  if (!cell || indexPath.row < 0 || indexPath.row >= static_cast<long>(dataSource.size()))
    return cell;
  const auto& model = dataSource[static_cast<std::size_t>(indexPath.row)];
  cell->nameL->setText(TQValueText::textOrEmpty(model->nickname));
  // Set in both directions for each row, because a reused cell still carries the state of the row
  // it showed before.
  cell->lastL->setHidden(!model->lasttime.boolValue());
  return cell;
}

void TQSubView::tableViewDidSelectRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) {
  if (indexPath.row < 0 || indexPath.row >= static_cast<long>(dataSource.size())) return;
  // Copies the shared pointer instead of taking a reference into dataSource, so the model stays
  // valid if the rows are cleared while the check is out.
  auto model = dataSource[static_cast<std::size_t>(indexPath.row)];
  // Stored before the check is sent, so the nickname is already in place when loginBlock runs.
  ShareVale::sharedInstance()->xiaohao_nickName = model->nickname;
  checkLoginDataWithModel(model);
}
