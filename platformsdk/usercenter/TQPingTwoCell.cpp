/*
 * Supplies the nib, outlets and behaviour of a reply row, while TQPingRow does the building,
 * measuring and filling it has in common with the comment header. The nib factory creates the
 * subviews and leaves the cell weak references to them. After that, setModel writes a model into
 * those views and asks for layout, and layoutSubviews places them. A tap on the pay badge runs
 * through goToWebVc to the controller stored in myVC.
 */
#include "platformsdk/usercenter/TQPingTwoCell.h"

#include <algorithm>
#include <mutex>

#include "platform/uikit/Nib.h"
#include "platformsdk/uikit/UIColor+XTExtention.h"
#include "platformsdk/usercenter/TQPingRow.h"

void TQPingTwoCell::registerNib() {
  // The static flag makes repeated calls harmless: the factory is registered once per process.
  static std::once_flag once;
  std::call_once(once, [] {
    ui::Nib::registerNib("TQPingTwoCell", [](const std::shared_ptr<ns::Object>&) {
      auto cell = std::make_shared<TQPingTwoCell>();
      cell->setFrame({0, 0, 375, 110});
      auto a = TQPingRow::buildAuthor(*cell->contentView());
      // A hairline under the row, on the cell itself (the row's height is its content's).
      auto line = std::make_shared<ui::View>(cg::Rect{60, 109.5, 315, 0.5});
      line->setBackgroundColor(XTExtention::colorWithHexString("#E5E5E5"));
      // Flexible width and top margin pin the line to the bottom edge: built at 109.5 in a 110
      // high cell, it moves to 149.5 when the cell grows to 150.
      line->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth |
                                ui::ViewAutoresizingFlexibleTopMargin);
      cell->addSubview(line);
      cell->iconView = a.icon;
      cell->nameL = a.name;
      cell->timeL = a.time;
      cell->showL = a.show;
      cell->vipPic = a.vipPic;
      cell->payPic = a.payPic;
      cell->payPicLeft = a.payPicLeft;
      return std::vector<std::shared_ptr<ns::Object>>{cell};
    });
  });
}

void TQPingTwoCell::awakeFromNib() {
  if (auto pay = payPic.lock()) {
    // Captured weakly so that the badge's tap handler does not keep its own row alive.
    std::weak_ptr<TQPingTwoCell> weak = std::static_pointer_cast<TQPingTwoCell>(self());
    TQPingRow::onTap(*pay, [weak] {
      if (auto me = weak.lock()) me->goToWebVc();
    });
  }
}

// The avatar at the left, name and time beside it, the text under them at the name's indent; the
// row's height follows the text.
void TQPingTwoCell::layoutSubviews() {
  ui::TableViewCell::layoutSubviews();
  constexpr double kSide = 16, kIndent = 60;
  const double width = contentView()->bounds().size.width;
  // The last value is the text width: 375 - 60 - 16 = 299 for a 375 wide content view. The clamp
  // keeps it from going negative while the view is narrower than 76, as before its first sizing.
  TQPingRow::layoutAuthor(
      {kSide, 12, 36, width - kSide, kIndent, 56, std::max(0.0, width - kIndent - kSide)},
      iconView.lock().get(), nameL.lock().get(), timeL.lock().get(), showL.lock().get(),
      vipPic.lock().get(), payPic.lock().get(), payPicLeft.lock().get());
}

void TQPingTwoCell::setModel(const std::shared_ptr<TQPingModel>& model) {
  model_ = model;
  setNeedsLayout();
  if (!model) return;
  TQPingRow::fillAuthor(*model, iconView.lock().get(), nameL.lock().get(), timeL.lock().get(),
                        showL.lock().get());
  TQPingRow::fillBadges(*model, vipPic.lock().get(), payPic.lock().get(), payPicLeft.lock().get());
}

void TQPingTwoCell::goToWebVc() { TQPingRow::openTitleRules(myVC.lock()); }
