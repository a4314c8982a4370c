/*
 * Builds and colours one grid cell: a sub-account's nickname above its claim state. The nib
 * factory creates the labels, awakeFromNib gives them borders, setDic fills in the data and
 * setSelected recolours the nickname. Data and selection touch different labels' colours, so the
 * two calls may come in either order.
 */
#include "platformsdk/usercenter/TQSuCouponSubViewCol.h"

#include <mutex>

#include "platform/uikit/Nib.h"
#include "platformsdk/core/TQLoginNibParts.h"
#include "platformsdk/core/TQValueText.h"
#include "platformsdk/uikit/UIColor+XTExtention.h"

namespace {

ui::Color subColAccent() { return XTExtention::colorWithHexString("#4958A7"); }

}  // namespace

void TQSuCouponSubViewCol::registerNib() {
  static std::once_flag once;
  std::call_once(once, [] {
    ui::Nib::registerNib("TQSuCouponSubViewCol", [](const std::shared_ptr<ns::Object>&) {
      auto cell = std::make_shared<TQSuCouponSubViewCol>();
      auto content = cell->contentView();
      // The labels fill the 125 by 50 cell: 30 for the nickname and 20 for the state.
      cell->subL = TQLoginNibParts::label(*content, {0, 0, 125, 30}, "", 13);
      cell->subL->setTextAlignment(ui::TextAlignment::Center);
      cell->statusL = TQLoginNibParts::label(*content, {0, 30, 125, 20}, "", 11);
      cell->statusL->setTextAlignment(ui::TextAlignment::Center);
      return std::vector<std::shared_ptr<ns::Object>>{cell};
    });
  });
}

void TQSuCouponSubViewCol::awakeFromNib() {
  ui::CollectionViewCell::awakeFromNib();
  subL->layer()->borderWidth = 1;
  subL->layer()->borderColor = ui::Color::lightGrayColor().CGColor();
  statusL->layer()->borderWidth = 1;
  statusL->layer()->borderColor =
      ui::Color::colorWithRed(200 / 255.0, 200 / 255.0, 200 / 255.0, 1).CGColor();
  // Runs the selection colouring once, so that a new cell's nickname has the right border and text
  // colour before any tap.
  setSelected(isSelected());
}

void TQSuCouponSubViewCol::setDic(const ns::Value& dic) {
  subL->setText(TQValueText::textOrEmpty(dic["nickname"]));
  const std::string status = TQValueText::textOrEmpty(dic["status"]);
  statusL->setText(status);
  // The comparison is on the exact text, so an empty state also takes the highlighted branch. Both
  // branches set both colours because a reused cell still has those of its previous row.
  if (status == "未领") {
    statusL->setBackgroundColor(ui::Color::clearColor());
    statusL->setTextColor(ui::Color::lightGrayColor());
  } else {
    statusL->setBackgroundColor(XTExtention::colorWithHexString("#b5bcd5"));
    statusL->setTextColor(subColAccent());
  }
}

void TQSuCouponSubViewCol::setSelected(bool selected) {
  ui::CollectionViewCell::setSelected(selected);
  // Before the nib factory has made the labels there is nothing to colour; the base class has the
  // state by then, and awakeFromNib applies it.
  if (!subL) return;
  const ui::Color colour = selected ? subColAccent() : ui::Color::lightGrayColor();
  subL->layer()->borderColor = colour.CGColor();
  subL->setTextColor(selected ? subColAccent() : ui::Color::darkGrayColor());
}
