/*
 * Runs the sub-account screen: it loads the list, shows it in a table and lets the user add or
 * rename an entry. Adding and renaming take the same path: askForName gets a valid name, a method
 * builds the parameters, and change sends them and, on success, calls loadData to fetch the list
 * anew. dataSource is replaced only by a successful load, and the table methods read their rows
 * from it. Request callbacks hold the controller weakly, so an answer that comes after the screen
 * is gone does nothing.
 */
#include "platformsdk/core/TQSuSubNameVC.h"

#include <mutex>

#include "platform/foundation/Utf16.h"
#include "platform/uikit/AlertController.h"
#include "platform/uikit/Nib.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/TextField.h"
#include "platformsdk/core/NetWorkManager.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/core/TQLoginNibParts.h"
#include "platformsdk/core/TQSuSuNameCell.h"
#include "platformsdk/core/TQValueText.h"
#include "platformsdk/uikit/KPTMessage.h"
#include "platformsdk/uikit/TQProgressHUD.h"
#include "platformsdk/uikit/UIImageView+TQExtension.h"

void TQSuSubNameVC::registerScene() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The cell's nib name must be known before the table dequeues a cell by it, so it is
    // registered along with the scene.
    TQSuSuNameCell::registerNib();
    ui::Storyboard::registerScene("TQSuTabBarVC", "TQSuSubNameVC",
                                  [] { return std::make_shared<TQSuSubNameVC>(); });
  });
}

void TQSuSubNameVC::loadView() {
  using namespace TQLoginNibParts;
  auto root = std::make_shared<ui::View>(ui::Screen::mainScreen()->bounds());
  root->setBackgroundColor(ui::Color::whiteColor());
  const double width = root->bounds().size.width;
  iconView = std::make_shared<ui::ImageView>(cg::Rect{15, 80, 50, 50});
  root->addSubview(iconView);
  nameL = label(*root, {75, 80, width - 90, 50}, "", 16);
  // Two equal buttons with 15-point margins and gap: at width 375 each is 165 wide, from 15 to 180
  // and from 195 to 360.
  auto add = mainButton(*root, {15, 138, (width - 45) / 2, 44}, "添加小号");
  // The controller owns the view and so the buttons; strong captures in their handlers would form
  // a cycle.
  std::weak_ptr<TQSuSubNameVC> weak = std::static_pointer_cast<TQSuSubNameVC>(self());
  add->addTarget(
      nullptr,
      [weak](ui::Control&) {
        if (auto me = weak.lock()) me->addSubName();
      },
      ui::ControlEventTouchUpInside);
  auto logout = textButton(*root, {30 + (width - 45) / 2, 138, (width - 45) / 2, 44}, "注销登录");
  logout->addTarget(
      nullptr,
      [weak](ui::Control&) {
        if (auto me = weak.lock()) me->doLogout();
      },
      ui::ControlEventTouchUpInside);
  tableView = std::make_shared<ui::TableView>(
      cg::Rect{0, 190, width, root->bounds().size.height - 190}, ui::TableViewStyle::Plain);
  root->addSubview(tableView);
  setView(root);
}

void TQSuSubNameVC::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  _initUI();
}

void TQSuSubNameVC::_initUI() {
  setTitle("小号管理");
  TQExtension::setGameIconWithUrlStr(iconView, iconUrl, "tq_noPic.png");
  nameL->setText(TQValueText::textOrEmpty(ShareVale::sharedInstance()->userName()));
  tableView->registerNib("TQSuSuNameCell", "TQSuSuNameCell");
  auto me = std::static_pointer_cast<TQSuSubNameVC>(self());
  tableView->setDataSource(me);
  tableView->setDelegate(me);
  // Comes last, as the reply reloads a table that must already have its cell, data source and
  // delegate.
  loadData();
}

void TQSuSubNameVC::doLogout() {
  if (logoutBlock) logoutBlock();
}

void TQSuSubNameVC::loadData() {
  auto share = ShareVale::sharedInstance();
  ns::Dictionary d;
  d.setObject("username", share->userName());
  d.setObject("gid", TQValueText::value(share->gameID()));
  d.setObject("cpsId", TQValueText::value(share->chanelid()));
  d.setObject("appid", TQValueText::value(share->appID()));
  std::weak_ptr<TQSuSubNameVC> weak = std::static_pointer_cast<TQSuSubNameVC>(self());
  NetWorkManager::sharedInstance()->PostCouponURL(
      "Sdkhome/myxiaohao", ns::Value(std::move(d)),
      [weak](const ns::Value& reply) {
        auto me = weak.lock();
        // A refusal keeps the rows already shown and says nothing; only a request without an
        // answer shows a message.
        if (!me || reply["a"].intValue() != 1) return;
        // New models start folded, so each successful load closes the rows the user had expanded.
        me->dataSource = TQSuSubNameModel::modelsWithArray(reply["c"]);
        me->tableView->reloadData();
      },
      [weak](const ns::ErrorPtr&) {
        if (auto me = weak.lock()) KPTMessage::showMessage(std::string("服务器错误"), me->view());
      });
}

void TQSuSubNameVC::askForName(const std::string& title,
                               std::function<void(const std::string&)> done) {
  auto alert =
      ui::AlertController::alertControllerWithTitle(title, "", ui::AlertControllerStyle::Alert);
  alert->addTextFieldWithConfigurationHandler(
      [](ui::TextField& f) { f.setPlaceholder("名称不能超过8个字符"); });
  alert->addAction(
      ui::AlertAction::actionWithTitle("取消", ui::AlertActionStyle::Destructive, nullptr));
  std::weak_ptr<TQSuSubNameVC> weak = std::static_pointer_cast<TQSuSubNameVC>(self());
  // The alert owns its actions, and the action owns this closure, so a strong pointer to the alert
  // would keep it alive.
  std::weak_ptr<ui::AlertController> weakAlert = alert;
  alert->addAction(ui::AlertAction::actionWithTitle(
      "确认", ui::AlertActionStyle::Default, [weak, weakAlert, done](ui::AlertAction&) {
        auto me = weak.lock();
        auto shown = weakAlert.lock();
        if (!me) return;
        me->view()->endEditing(true);
        std::string name = shown && !shown->textFields().empty()
                               ? shown->textFields().front()->text()
                               : std::string();
        // Length counts UTF-16 units: 1 to 8 pass, 9 is refused. An emoji outside the basic plane
        // takes two units, so four of them fill the limit.
        const auto length = ns::utf16::length(name);
        if (length < 1 || length >= 9) {
          KPTMessage::showMessage(std::string("请输入有效字符"), me->view());
          return;
        }
        done(name);
      }));
  presentViewController(alert, true, nullptr);
}

void TQSuSubNameVC::addSubName() {
  std::weak_ptr<TQSuSubNameVC> weak = std::static_pointer_cast<TQSuSubNameVC>(self());
  askForName("添加新小号", [weak](const std::string& name) {
    if (auto me = weak.lock()) me->addSubNameWithName(name);
  });
}

void TQSuSubNameVC::addSubNameWithName(const std::string& name) {
  auto share = ShareVale::sharedInstance();
  ns::Dictionary d;
  // This endpoint takes one-letter keys: user name in "z", game in "c", channel in "e", app in
  // "f", the new name in "x". The rename request sends its values under whole words instead.
  d.setObject("z", share->userName());
  d.setObject("c", TQValueText::value(share->gameID()));
  d.setObject("e", TQValueText::value(share->chanelid()));
  d.setObject("f", TQValueText::value(share->appID()));
  d.setObject("x", ns::Value(name));
  change("loginxiao/addxiaohao", std::move(d), true);
}

void TQSuSubNameVC::change(const std::string& path, ns::Dictionary parameters, bool add) {
  // One change at a time: while one is unanswered, a second is dropped without a message. Both
  // callbacks must call end, or no later change would be sent.
  if (!changing_.begin()) return;
  TQProgressHUD::showHUDAddedTo(view(), true);
  std::weak_ptr<TQSuSubNameVC> weak = std::static_pointer_cast<TQSuSubNameVC>(self());
  NetWorkManager::sharedInstance()->PostCouponURL(
      path, ns::Value(std::move(parameters)),
      [weak, add](const ns::Value& reply) {
        auto me = weak.lock();
        if (!me) return;
        TQProgressHUD::hideHUDForView(me->view(), true);
        me->changing_.end();
        // The add endpoint reports success in "code" and its text in "msg", the rename endpoint in
        // "a" and "b"; reading the wrong key would take a success for a refusal.
        if ((add ? reply["code"] : reply["a"]).intValue() == 1)
          me->loadData();
        else if (add)
          KPTMessage::showMessage("小号" + TQValueText::textOrEmpty(reply["msg"]), me->view());
        else
          KPTMessage::showMessage(TQValueText::text(reply["b"]), me->view());
      },
      [weak](const ns::ErrorPtr&) {
        auto me = weak.lock();
        if (!me) return;
        TQProgressHUD::hideHUDForView(me->view(), true);
        me->changing_.end();
        KPTMessage::showMessage(std::string("服务器错误"), me->view());
      });
}

void TQSuSubNameVC::showEditSubnameAlterWithModel(const std::shared_ptr<TQSuSubNameModel>& model) {
  std::weak_ptr<TQSuSubNameVC> weak = std::static_pointer_cast<TQSuSubNameVC>(self());
  // The closure shares ownership of the model, so it stays valid if a reload replaces dataSource
  // while the prompt is open.
  askForName("修改小号昵称", [weak, model](const std::string& nickname) {
    if (auto me = weak.lock()) me->doEditSubNameWithModel(model, nickname);
  });
}

void TQSuSubNameVC::doEditSubNameWithModel(const std::shared_ptr<TQSuSubNameModel>& model,
                                           const std::string& nickname) {
  auto share = ShareVale::sharedInstance();
  ns::Dictionary d;
  d.setObject("username", share->userName());
  d.setObject("gid", TQValueText::value(share->gameID()));
  d.setObject("appid", TQValueText::value(share->appID()));
  // The model's username names the sub-account to rename, while the "username" key above carries
  // the login's user name.
  d.setObject("xiaohao", model ? model->username : ns::Value());
  d.setObject("nickname", ns::Value(nickname));
  change("Sdkhome/editxiaohao", std::move(d), false);
}

long TQSuSubNameVC::tableViewNumberOfRowsInSection(ui::TableView&, long) {
  return static_cast<long>(dataSource.size());
}

ui::TableViewCellPtr TQSuSubNameVC::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                   ui::IndexPath indexPath) {
  auto cell = std::dynamic_pointer_cast<TQSuSuNameCell>(
      table.dequeueReusableCellWithIdentifier("TQSuSuNameCell", indexPath));
  // An index outside dataSource returns the cell unfilled instead of reading past the vector.
  if (!cell || indexPath.row < 0 || indexPath.row >= static_cast<long>(dataSource.size()))
    return cell;
  cell->indexPath = indexPath;
  cell->setModel(dataSource[static_cast<std::size_t>(indexPath.row)]);
  std::weak_ptr<TQSuSubNameVC> weak = std::static_pointer_cast<TQSuSubNameVC>(self());
  // The table keeps the cell and the controller keeps the table, hence the weak capture. Reloading
  // the one row asks for its height again, which is how the 66 or 96 points take effect.
  cell->doRefreshBlock = [weak](ui::IndexPath path) {
    auto me = weak.lock();
    if (!me) return;
    ui::View::performWithoutAnimation(
        [&] { me->tableView->reloadRowsAtIndexPaths({path}, ui::TableViewRowAnimation::None); });
  };
  return cell;
}

std::optional<double> TQSuSubNameVC::tableViewHeightForRowAtIndexPath(ui::TableView&,
                                                                      ui::IndexPath indexPath) {
  // Out of range counts as folded; otherwise the height follows isShow, which the cell sets before
  // it asks for the reload.
  if (indexPath.row < 0 || indexPath.row >= static_cast<long>(dataSource.size())) return 66;
  return dataSource[static_cast<std::size_t>(indexPath.row)]->isShow ? 96 : 66;
}

void TQSuSubNameVC::tableViewDidSelectRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) {
  if (indexPath.row < 0 || indexPath.row >= static_cast<long>(dataSource.size())) return;
  showEditSubnameAlterWithModel(dataSource[static_cast<std::size_t>(indexPath.row)]);
}
