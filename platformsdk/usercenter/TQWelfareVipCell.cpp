/*
 * Supplies the two-column table row that a table view makes from the nib name "TQWelfareVipCell".
 * The registered builder creates the cell and tags its two labels; the setters and the layout then
 * find the labels by those tags, so the tags tie both halves together. registerNib has to run
 * before a table asks for the nib.
 */
#include "platformsdk/usercenter/TQWelfareVipCell.h"

#include <mutex>

#include "platform/uikit/Label.h"
#include "platform/uikit/Nib.h"
#include "platformsdk/core/TQValueText.h"
#include "platformsdk/uikit/UIColor+XTExtention.h"

void TQWelfareVipCell::registerNib() {
  static std::once_flag once;
  // Repeated calls are harmless: the builder is registered on the first one and later ones do
  // nothing.
  std::call_once(once, [] {
    ui::Nib::registerNib("TQWelfareVipCell", [](const std::shared_ptr<ns::Object>&) {
      auto cell = std::make_shared<TQWelfareVipCell>();
      cell->setFrame({0, 0, 311, 44});
      auto content = cell->contentView();
      for (long tag : {kLevelTag, kTopUpTag}) {
        auto label =
            std::make_shared<ui::Label>(cg::Rect{tag == kLevelTag ? 0.0 : 156.0, 0, 155, 44});
        label->setTag(tag);
        label->setTextAlignment(ui::TextAlignment::Center);
        content->addSubview(label);
      }
      return std::vector<std::shared_ptr<ns::Object>>{cell};
    });
  });
}

void TQWelfareVipCell::setDic(const ns::Value& dic) {
  dic_ = dic;
  if (auto level = std::dynamic_pointer_cast<ui::Label>(viewWithTag(kLevelTag)))
    level->setText(TQValueText::textOrEmpty(dic["item1"]));
  if (auto topUp = std::dynamic_pointer_cast<ui::Label>(viewWithTag(kTopUpTag)))
    topUp->setText(TQValueText::textOrEmpty(dic["item2"]));
}

// Both cases set background, text colour and font, so a cell that changes role keeps nothing of
// its former look.
void TQWelfareVipCell::setIsFirst(bool first) {
  isFirst_ = first;
  for (long tag : {kLevelTag, kTopUpTag}) {
    auto label = std::dynamic_pointer_cast<ui::Label>(viewWithTag(tag));
    if (!label) continue;
    label->setBackgroundColor(XTExtention::colorWithHexString(first ? "#E2EAFD" : "#F2F3F1"));
    label->setTextColor(XTExtention::colorWithHexString(first ? "#4816CA" : "#666666"));
    label->setFont(first ? ui::Font::systemFontOfSize(16, ui::FontWeight::Semibold)
                         : ui::Font::systemFontOfSize(16));
  }
}

// The two columns share the row, a hairline apart.
void TQWelfareVipCell::layoutSubviews() {
  ui::TableViewCell::layoutSubviews();
  const cg::Rect b = contentView()->bounds();
  // For a width of 311, half is 155 and the second label starts at 156.
  const double half = (b.size.width - 1) / 2;
  if (auto level = viewWithTag(kLevelTag)) level->setFrame({0, 0, half, b.size.height});
  if (auto topUp = viewWithTag(kTopUpTag)) topUp->setFrame({half + 1, 0, half, b.size.height});
}
