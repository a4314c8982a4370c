/*
 * Builds the checkout's views in code and places them by plain frame arithmetic, with no
 * constraint solver behind it. One pass creates the controls, leaving those the screen fills or
 * wires on the TQPayVC and keeping the rest in the scene object. A second pass computes the frames
 * and can be repeated whenever the view's size or a row height changes. The two passes share two
 * height constraints: the screen writes their constants and the layout reads them, so a new height
 * shows only after another layout call.
 */
#include "platformsdk/core/TQPayScene.h"

#include <algorithm>

#include "platform/uikit/Application.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/NavigationBar.h"
#include "platform/uikit/Screen.h"
#include "platformsdk/core/TQPayVC.h"
#include "platformsdk/uikit/TQSceneStyle.h"
#include "platformsdk/uikit/UIImage+TQColor.h"

namespace {

constexpr double kMargin = 15;
constexpr double kOrderCardHeight = 122;
constexpr double kCouponRowHeight = 50;
constexpr double kPayButtonHeight = 50;
constexpr double kRowGap = 10;

ui::ViewPtr whiteRow() {
  auto row = std::make_shared<ui::View>();
  row->setBackgroundColor(ui::Color::whiteColor());
  return row;
}

}  // namespace

// Call once per screen, before any action is wired: a second call would replace the outlets,
// losing their targets, and stack a second set of views on the root.
std::shared_ptr<TQPayScene> TQPayScene::build(TQPayVC& vc) {
  namespace style = TQSceneStyle;
  auto scene = std::make_shared<TQPayScene>();
  auto root = vc.view();

  scene->orderCard_ = whiteRow();
  vc.productNameL = style::label(16, style::ink(), true);
  // A long product name keeps one line and ends in an ellipsis.
  vc.productNameL->setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
  vc.realMoneyL = style::label(28, style::accent(), true);
  vc.realMoneyL->setAdjustsFontSizeToFitWidth(true);
  // The 28 point amount may shrink to 14 before it is cut.
  vc.realMoneyL->setMinimumScaleFactor(0.5);
  vc.moneyL = style::label(13, style::secondary());
  vc.discountL = style::label(13, style::saving());
  for (const ui::ViewPtr& v : {ui::ViewPtr(vc.productNameL), ui::ViewPtr(vc.realMoneyL),
                               ui::ViewPtr(vc.moneyL), ui::ViewPtr(vc.discountL)})
    scene->orderCard_->addSubview(v);

  vc.billionView = whiteRow();
  // The switch is 44 high in a 42 high row, so it overhangs by 1 above and below; clipping keeps
  // that inside the row.
  vc.billionView->setClipsToBounds(true);
  scene->billionCaption_ = style::label(15, style::ink());
  scene->billionCaption_->setText("百亿补贴");
  vc.billionShowL = style::label(13, style::saving());
  vc.billionBtn = std::make_shared<ui::Button>();
  vc.billionBtn->setImage(TQColor::sdkImageNamed("tq_su_switch0.png"), ui::ControlStateNormal);
  // The selected state is itself the record of whether the subsidy applies: TQPayVC reads it to
  // choose the discount and to fill the payment request.
  vc.billionBtn->setImage(TQColor::sdkImageNamed("tq_su_switch1.png"), ui::ControlStateSelected);
  for (const ui::ViewPtr& v :
       {ui::ViewPtr(scene->billionCaption_), ui::ViewPtr(vc.billionShowL), ui::ViewPtr(vc.billionBtn)})
    vc.billionView->addSubview(v);
  // Shown once the server offers the subsidy.
  vc.billionBtn->setHidden(true);
  vc.billionShowL->setHidden(true);

  // The coupon row is one button across the screen: its caption at the left, the choice at the
  // right before an arrow.
  vc.couponBtn = std::make_shared<ui::Button>();
  vc.couponBtn->setBackgroundColor(ui::Color::whiteColor());
  // TQPayVC::setPayViewWithPayStyle puts this same text back when coupons become usable again, so
  // change both together.
  vc.couponBtn->setTitle(std::string("选择抵扣券"), ui::ControlStateNormal);
  vc.couponBtn->setTitleColor(style::accent(), ui::ControlStateNormal);
  vc.couponBtn->titleLabel()->setFont(ui::Font::systemFontOfSize(15));
  vc.couponBtn->setContentHorizontalAlignment(ui::ControlContentHorizontalAlignment::Right);
  // The title stops 31 from the right edge; the arrow starts at 27 (margin 15 plus its width 12),
  // which leaves a gap of 4.
  vc.couponBtn->setContentEdgeInsets({0, 0, 0, kMargin + 16});
  scene->couponCaption_ = style::label(15, style::ink());
  scene->couponCaption_->setText("抵扣券");
  vc.couponBtn->addSubview(scene->couponCaption_);
  auto arrow = std::make_shared<ui::ImageView>();
  arrow->setImage(TQColor::sdkImageNamed("tav_pay_rightArrow.png"));
  arrow->setContentMode(ui::ViewContentMode::Center);
  scene->couponArrow_ = arrow;
  vc.couponBtn->addSubview(arrow);

  scene->payWaysCaption_ = style::label(13, style::secondary());
  scene->payWaysCaption_->setText("支付方式");

  vc.tableView = std::make_shared<ui::TableView>(cg::RectZero, ui::TableViewStyle::Plain);
  vc.tableView->setBackgroundColor(ui::Color::whiteColor());
  vc.tableView->separatorStyle = ui::TableViewCellSeparatorStyle::None;

  vc.payBtn = std::make_shared<ui::Button>();
  vc.payBtn->setTitle(std::string("立即支付"), ui::ControlStateNormal);
  vc.payBtn->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
  // Seen while a payment is out, when TQPayVC::payOut disables the button.
  vc.payBtn->setTitleColor(ui::Color::colorWithWhite(1, 0.7), ui::ControlStateDisabled);
  vc.payBtn->titleLabel()->setFont(ui::Font::boldSystemFontOfSize(18));
  vc.payBtn->setBackgroundColor(style::accent());
  vc.payBtn->layer()->cornerRadius = kPayButtonHeight / 2;

  // These constraints serve as holders for a number that layout() reads back; changing a constant
  // moves nothing by itself.
  auto height = [](const ui::ViewPtr& item, double constant) {
    auto c = ui::LayoutConstraint::constraintWithItem(item, ui::LayoutAttribute::Height,
                                                      ui::LayoutRelation::Equal, nullptr,
                                                      ui::LayoutAttribute::NotAnAttribute, 1, constant);
    c->active = true;
    item->addConstraint(c);
    return c;
  };
  // Zero until the pay ways arrive; TQPayVC::loadData then sets 50 for each row.
  vc.tableViewH = height(vc.tableView, 0);
  vc.billionViewH = height(vc.billionView, 42);
  for (const ui::ViewPtr& v :
       {scene->orderCard_, ui::ViewPtr(vc.billionView), ui::ViewPtr(vc.couponBtn), ui::ViewPtr(scene->payWaysCaption_),
        ui::ViewPtr(vc.tableView), ui::ViewPtr(vc.payBtn)})
    root->addSubview(v);
  // Must come last, as layout() uses the views and both constraints made above.
  scene->layout(vc);
  return scene;
}

// Adds no views and changes no constants, so it may run on every layout pass. Frames inside a card
// or row are relative to that card or row, not to the screen.
void TQPayScene::layout(TQPayVC& vc) {
  auto root = vc.view();
  const cg::Size size = root->bounds().size;
  const cg::EdgeInsets safe = ui::Screen::mainScreen()->safeAreaInsets();
  // Below the status and navigation bars, above the home indicator.
  const double top = ui::Application::sharedApplication()->statusBarHeight() + ui::NavigationBar::kHeight;
  const double bottom = safe.bottom;
  // In portrait one column; in landscape the order and its options at the left, the pay ways and
  // the pay button at the right, both clear of the notch.
  struct Column {
    double x, width;
  };
  Column order{0, size.width}, pay{0, size.width};
  // A square view counts as portrait.
  const bool wide = size.width > size.height;
  if (wide) {
    const double left = safe.left, right = size.width - safe.right, gap = 10;
    const double half = (right - left - gap) / 2;
    order = {left, half};
    // The pay column takes what is left over, so both columns and the gap fill the width exactly.
    // With width 800 and insets of 40, each column is 355 wide, starting at 40 and 405.
    pay = {left + half + gap, right - left - half - gap};
  }
  const double inner = order.width - 2 * kMargin;

  orderCard_->setFrame({{order.x, top}, {order.width, kOrderCardHeight}});
  vc.productNameL->setFrame({{kMargin, 16}, {inner, 22}});
  vc.realMoneyL->setFrame({{kMargin, 44}, {inner, 40}});
  vc.moneyL->setFrame({{kMargin, 90}, {inner / 2, 20}});
  vc.discountL->setFrame({{kMargin + inner / 2, 90}, {inner / 2, 20}});
  vc.discountL->setTextAlignment(ui::TextAlignment::Right);

  double y = top + kOrderCardHeight + kRowGap;
  const double billion = vc.billionViewH ? vc.billionViewH->constant : 0;
  vc.billionView->setHidden(billion <= 0);
  vc.billionView->setFrame({{order.x, y}, {order.width, std::max(0.0, billion)}});
  billionCaption_->setFrame({{kMargin, 0}, {80, billion}});
  // Taking off 64 ends this text 4 before the switch, which is 60 wide.
  vc.billionShowL->setFrame({{kMargin + 80, 0}, {inner - 80 - 64, billion}});
  vc.billionBtn->setFrame({{order.width - kMargin - 60, (billion - 44) / 2}, {60, 44}});
  // A hidden row takes no space: at 42 the coupon row starts 43 lower, at 0 it moves up into the
  // gap.
  if (billion > 0) y += billion + 1;

  vc.couponBtn->setFrame({{order.x, y}, {order.width, kCouponRowHeight}});
  couponCaption_->setFrame({{kMargin, 0}, {90, kCouponRowHeight}});
  couponArrow_->setFrame({{order.width - kMargin - 12, (kCouponRowHeight - 20) / 2}, {12, 20}});
  y += kCouponRowHeight;

  // In landscape the pay ways start level with the order card instead of below the coupon row.
  if (wide) y = top;
  payWaysCaption_->setFrame({{pay.x + kMargin, y + 8}, {pay.width - 2 * kMargin, 32}});
  y += 40;
  // Measured up from the bottom edge, so the button stays put however long the list is.
  const double payTop = size.height - bottom - 12 - kPayButtonHeight;
  vc.payBtn->setFrame({{pay.x + kMargin, payTop}, {pay.width - 2 * kMargin, kPayButtonHeight}});
  const double rows = vc.tableViewH ? vc.tableViewH->constant : 0;
  // The list gets its full height only if it ends 12 above the pay button. With y at 329 and
  // payTop at 605 there is room for 264: five rows (250) fit, six (300) are cut to 264. The outer
  // max keeps the height from going negative on a very short view.
  vc.tableView->setFrame({{pay.x, y}, {pay.width, std::max(0.0, std::min(rows, payTop - 12 - y))}});
}
