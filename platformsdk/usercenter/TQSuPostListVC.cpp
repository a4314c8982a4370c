#include "platformsdk/usercenter/TQSuPostListVC.h"

#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platformsdk/core/KPTSdpNetTool.h"
#include "platformsdk/core/TQSuWebVC.h"
#include "platformsdk/core/TQValueText.h"
#include "platformsdk/uikit/UIImage+TQColor.h"
#include "platformsdk/usercenter/TQSuListReply.h"

void TQSuPostListVC::viewDidLoad() {
  TQRefreshViewController::viewDidLoad();
  view()->setBackgroundColor(ui::Color::clearColor());
  auto table = tableView();
  table->setBackgroundColor(ui::Color::clearColor());
  table->registerNib(cellName(), cellName());
  table->rowHeight = rowHeight();
  if (pullDown()) setShowRefreshHeader(true);
  tableViewDidTriggerHeaderRefresh();
}

void TQSuPostListVC::viewWillLayoutSubviews() {
  const cg::Rect bounds = view()->bounds();
  tableView()->setFrame({0, 0, bounds.size.width, bounds.size.height});
  tempView()->setCenter(tableView()->center());
}

const std::shared_ptr<ui::View>& TQSuPostListVC::tempView() {
  if (tempView_) return tempView_;
  tempView_ = std::make_shared<ui::View>(cg::Rect{0, 0, 200, 120});
  tempView_->setBackgroundColor(ui::Color::clearColor());
  auto image = std::make_shared<ui::ImageView>(cg::Rect{40, 0, 120, 95});
  image->setImage(TQColor::sdkImageNamed("tq_tab_noPic.png"));
  tempView_->addSubview(image);
  auto label = std::make_shared<ui::Label>(cg::Rect{0, 100, 200, 20});
  label->setText(emptyText());
  label->setTextColor(ui::Color::darkGrayColor());
  label->setTextAlignment(ui::TextAlignment::Center);
  label->setFont(ui::Font::systemFontOfSize(14));
  tempView_->addSubview(label);
  return tempView_;
}

ns::Value TQSuPostListVC::request(int pagecode) const {
  ns::Dictionary d;
  for (auto& [key, value] : parameters()) d.setObject(key, value);
  d.setObject("pagecode", ns::Value(pagecode));
  return ns::Value(std::move(d));
}

void TQSuPostListVC::tableViewDidTriggerHeaderRefresh() {
  std::weak_ptr<TQSuPostListVC> weak = std::static_pointer_cast<TQSuPostListVC>(self());
  KPTSdpNetTool::sharedTool()->PostWithURLString(
      path(), request(1),
      [weak](const ns::Value& reply) {
        auto me = weak.lock();
        if (!me) return;
        auto& rows = me->dataSource();
        rows.clear();
        for (auto& row : TQSuListReply::rows(reply)) rows.push_back(std::move(row));
        if (rows.empty()) {
          me->view()->addSubview(me->tempView());
          me->tempView()->setCenter(me->tableView()->center());
        } else {
          me->tempView()->removeFromSuperview();
        }
        me->setPage(TQSuListReply::page(reply["now_page"], 1));
        me->setTotalPage(reply["total_page"].intValue());
        me->setShowRefreshFooter(true);
        me->tableViewDidFinishTriggerHeader(true, true);
      },
      [weak](const ns::ErrorPtr&) {
        if (auto me = weak.lock()) me->tableViewDidFinishTriggerHeader(true, false);
      });
}

void TQSuPostListVC::tableViewDidTriggerFooterRefresh() {
  const int asked = page() + 1;
  setPage(asked);
  std::weak_ptr<TQSuPostListVC> weak = std::static_pointer_cast<TQSuPostListVC>(self());
  KPTSdpNetTool::sharedTool()->PostWithURLString(
      path(), request(asked),
      [weak, asked](const ns::Value& reply) {
        auto me = weak.lock();
        if (!me) return;
        for (auto& row : TQSuListReply::rows(reply)) me->dataSource().push_back(std::move(row));
        me->setPage(TQSuListReply::page(reply["now_page"], asked));
        me->tableViewDidFinishTriggerHeader(false, true);
      },
      [weak](const ns::ErrorPtr&) {
        if (auto me = weak.lock()) me->tableViewDidFinishTriggerHeader(false, false);
      });
}

long TQSuPostListVC::tableViewNumberOfRowsInSection(ui::TableView&, long) {
  return static_cast<long>(dataSource().size());
}

ui::TableViewCellPtr TQSuPostListVC::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                    ui::IndexPath indexPath) {
  auto cell = table.dequeueReusableCellWithIdentifier(cellName(), indexPath);
  if (!cell) return std::make_shared<ui::TableViewCell>();
  const auto row = static_cast<std::size_t>(indexPath.row);
  if (row < dataSource().size()) fillCell(*cell, dataSource()[row]);
  return cell;
}

void TQSuPostListVC::tableViewDidSelectRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) {
  const auto row = static_cast<std::size_t>(indexPath.row);
  auto navigation = navigationController();
  if (row >= dataSource().size() || !navigation) return;
  auto web = TQSuWebVC::instantiate();
  if (!web) return;
  web->name = "";
  web->url = TQValueText::textOrEmpty(dataSource()[row]["openurl"]);
  web->isShowSuperVc = true;
  navigation->pushViewController(web, true);
}
