// The checkout's storyboard scene in code: it makes the screen's outlets and the views around them
// and lays them out for the screen's size, as a phone's checkout reads: the order card at the top
// (product, payable amount, the order amount struck through and the discount), the subsidy row,
// the coupon row, the pay ways as full-width rows, and the pay button across the bottom in the
// accent colour, above the home indicator. Content starts below the navigation bar. Layout only:
// the screen wires the actions and fills the texts.
#pragma once

#include <memory>

#include "platform/uikit/Label.h"
#include "platform/uikit/View.h"

class TQPayVC;

class TQPayScene {
 public:
  // Makes the outlets of `vc` (its view must be loaded) and adds every view to its view.
  static std::shared_ptr<TQPayScene> build(TQPayVC& vc);
  // Places everything for the view's current size, the subsidy row's height constraint (0 hides
  // it) and the list's height constraint.
  void layout(TQPayVC& vc);

 private:
  ui::ViewPtr orderCard_;
  std::shared_ptr<ui::Label> billionCaption_;
  std::shared_ptr<ui::Label> couponCaption_;
  ui::ViewPtr couponArrow_;
  std::shared_ptr<ui::Label> payWaysCaption_;
};
