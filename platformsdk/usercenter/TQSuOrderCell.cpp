/*
 * Lays out a booking row in code and fills it from a model. The three welfare tags have no fields
 * of their own: the nib numbers them, and setModel finds them by number and packs them from left
 * to right. Since cells are re-used, setModel resets whatever the new model does not fill, so no
 * tag or badge of an earlier row stays visible.
 */
#include "platformsdk/usercenter/TQSuOrderCell.h"

#include <cmath>

#include <mutex>

#include "platform/foundation/Format.h"
#include "platform/uikit/Nib.h"
#include "platformsdk/core/TQLoginNibParts.h"
#include "platformsdk/core/TQValueText.h"
#include "platformsdk/uikit/UIImageView+TQExtension.h"
#include "platformsdk/uikit/UIView+Extension.h"

void TQSuOrderCell::registerNib() {
  static std::once_flag once;
  std::call_once(once, [] {
    ui::Nib::registerNib("TQSuOrderCell", [](const std::shared_ptr<ns::Object>&) {
      using TQLoginNibParts::label;
      auto cell = std::make_shared<TQSuOrderCell>();
      cell->setFrame({0, 0, 375, 90});
      auto content = cell->contentView();
      cell->iconView = std::make_shared<ui::ImageView>(cg::Rect{15, 15, 60, 60});
      content->addSubview(cell->iconView);
      cell->nameL = label(*content, {85, 12, 200, 20}, "", 15);
      cell->showL = label(*content, {85, 36, 275, 16}, "", 11);
      for (long i = 0; i < 3; ++i) {
        auto tag = label(*content, {85 + 60.0 * static_cast<double>(i), 58, 55, 18}, "", 10);
        // Views 10, 11 and 12 are looked up by these numbers in setModel, so both places must
        // change together.
        tag->setTag(10 + i);
      }
      cell->tagL = label(*content, {300, 12, 60, 16}, "", 10);
      cell->nameL->setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
      cell->showL->setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
      return std::vector<std::shared_ptr<ns::Object>>{cell};
    });
  });
}

// A null model is stored, but the row keeps what it showed before.
void TQSuOrderCell::setModel(const std::shared_ptr<TQSuOrderModel>& m) {
  model = m;
  if (!m) return;
  using TQValueText::textOrEmpty;
  TQExtension::setGameIconWithUrlStr(iconView, textOrEmpty(m->pic1), "tq_tab_gamePlace.png");
  nameL->setText(textOrEmpty(m->gamename));
  showL->setText(textOrEmpty(m->welfare) + " " + textOrEmpty(m->gamesize) + " " +
                 textOrEmpty(m->downloadnum) + "人在玩");
  // The tags sit in a row, each as wide as its text, as many as fit before the trailing edge.
  double x = nameL->frame().origin.x;
  // A content view 375 wide gives 360, which leaves a margin of 15.
  const double right = contentView()->bounds().size.width - 15;
  for (std::size_t i = 0; i < 3; ++i) {
    auto tag = std::dynamic_pointer_cast<ui::Label>(contentView()->viewWithTag(10 + long(i)));
    if (!tag) continue;
    if (m->fuli.size() > i) {
      tag->setHidden(false);
      tag->setText(" " + m->fuli[i] + " ");
      cg::Rect f = tag->frame();
      f.origin.x = x;
      // The huge width makes the text measure itself unwrapped. A text 40.2 wide gives 41 + 6 =
      // 47, so a first tag at x 85 ends at 132 and the next starts at 137.
      f.size.width = std::ceil(tag->sizeThatFits({1e6, f.size.height}).width) + 6;
      tag->setFrame(f);
      // A hidden tag still moves x past the edge, so the tags after it are hidden too and a
      // shorter one never jumps the queue.
      tag->setHidden(cg::RectGetMaxX(f) > right);
      x = cg::RectGetMaxX(f) + 5;
    } else {
      tag->setText("");
      tag->setHidden(true);
    }
  }
  const std::string discount = textOrEmpty(m->box_discount);
  if (!discount.empty()) {
    tagL->setHidden(false);
    tagL->setText("  " + discount + "  ");
    tagL->setNeedsLayout();
    tagL->layoutIfNeeded();
    Extension::setCornerRadius(*tagL, 7,
                               Extension::RectCornerTopRight | Extension::RectCornerBottomLeft);
  } else {
    tagL->setHidden(true);
    tagL->setText("");
  }
}
