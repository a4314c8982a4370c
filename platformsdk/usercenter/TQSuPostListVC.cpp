/*
 * Prepares the table from the subclass hooks, asks for page 1 at once and keeps a placeholder in
 * step with the result. didLoadFirstPage puts the placeholder over an empty list and takes it away
 * from a filled one. Cells and taps index the same dataSource, and both check the row against its
 * size before reading.
 */
#include "platformsdk/usercenter/TQSuPostListVC.h"

#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platformsdk/core/TQSuWebVC.h"
#include "platformsdk/core/TQValueText.h"
#include "platformsdk/uikit/UIImage+TQColor.h"

void TQSuPostListVC::viewDidLoad() {
  TQSuPagedListVC::viewDidLoad();
  view()->setBackgroundColor(ui::Color::clearColor());
  auto table = tableView();
  table->setBackgroundColor(ui::Color::clearColor());
  table->registerNib(cellName(), cellName());
  table->rowHeight = rowHeight();
  // Self-sizing rows start from the row's designed height.
  table->estimatedRowHeight = designedRowHeight();
  if (pullDown()) setShowRefreshHeader(true);
  // Starts last, once the nib and the heights are set, because the rows that arrive are drawn with
  // them.
  tableViewDidTriggerHeaderRefresh();
}

void TQSuPostListVC::viewWillLayoutSubviews() {
  const cg::Rect bounds = view()->bounds();
  tableView()->setFrame({0, 0, bounds.size.width, bounds.size.height});
  // Follows the table's frame, from which the centre is read. tempView() builds the view on first
  // use, so a layout pass creates it even when the list has rows.
  tempView()->setCenter(tableView()->center());
}

const std::shared_ptr<ui::View>& TQSuPostListVC::tempView() {
  if (tempView_) return tempView_;
  tempView_ = std::make_shared<ui::View>(cg::Rect{0, 0, 200, 120});
  tempView_->setBackgroundColor(ui::Color::clearColor());
  // Centred by its numbers: 40 + 120 + 40 fills the 200 width, and the label at y 100 starts 5
  // below the image's end at 95.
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

void TQSuPostListVC::didLoadFirstPage() {
  if (dataSource().empty()) {
    view()->addSubview(tempView());
    tempView()->setCenter(tableView()->center());
  } else {
    tempView()->removeFromSuperview();
  }
}

ui::TableViewCellPtr TQSuPostListVC::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                    ui::IndexPath indexPath) {
  auto cell = table.dequeueReusableCellWithIdentifier(cellName(), indexPath);
  if (!cell) return std::make_shared<ui::TableViewCell>();
  // A negative row turns into a huge unsigned number here and fails the same bounds check.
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
