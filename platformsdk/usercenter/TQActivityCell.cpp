/*
 * Builds the activity row's views in code and fills them from one record. The factory given to the
 * nib registry creates the cell and its outlets; setDic then writes a record into those outlets,
 * and may run again with another record. The badge's text colour is worked out from its
 * background, while the shadow waits for layout.
 */
#include "platformsdk/usercenter/TQActivityCell.h"

#include <cmath>

#include <mutex>

#include "platform/uikit/Nib.h"
#include "platformsdk/core/TQValueText.h"
#include "platformsdk/uikit/UIColor+XTExtention.h"
#include "platformsdk/uikit/UIImageView+TQExtension.h"
#include "platformsdk/uikit/UIView+Extension.h"

void TQActivityCell::registerNib() {
  static std::once_flag once;
  std::call_once(once, [] {
    ui::Nib::registerNib("TQActivityCell", [](const std::shared_ptr<ns::Object>&) {
      auto cell = std::make_shared<TQActivityCell>();
      // The background's 5 + 100 + 5 points fill the 110-point height, and 16 + 311 + 16 fill the
      // width; flexible width keeps those side margins on wider rows.
      cell->setFrame({0, 0, 343, 110});
      auto bg = std::make_shared<ui::View>(cg::Rect{16, 5, 311, 100});
      bg->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
      bg->setBackgroundColor(ui::Color::whiteColor());
      cell->contentView()->addSubview(bg);
      auto pic = std::make_shared<ui::ImageView>(cg::Rect{10, 10, 120, 80});
      auto tag = std::make_shared<ui::Label>(cg::Rect{140, 10, 40, 18});
      tag->setTextColor(ui::Color::whiteColor());
      tag->setFont(ui::Font::systemFontOfSize(11));
      tag->setTextAlignment(ui::TextAlignment::Center);
      auto name = std::make_shared<ui::Label>(cg::Rect{140, 32, 160, 36});
      name->setNumberOfLines(2);
      name->setFont(ui::Font::systemFontOfSize(14));
      name->setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
      auto time = std::make_shared<ui::Label>(cg::Rect{140, 72, 160, 18});
      time->setFont(ui::Font::systemFontOfSize(12));
      time->setTextColor(ui::Color::darkGrayColor());
      name->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
      time->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
      for (const auto& v : std::vector<ui::View::Ptr>{pic, tag, name, time}) bg->addSubview(v);
      // The outlets are weak, so the views must already hang in the cell's tree when the local
      // pointers go.
      cell->bgView = bg;
      cell->picView = pic;
      cell->tagL = tag;
      cell->nameL = name;
      cell->timeL = time;
      return std::vector<std::shared_ptr<ns::Object>>{cell};
    });
  });
}

void TQActivityCell::setDic(const ns::Value& dic) {
  dic_ = dic;
  if (auto tag = tagL.lock()) {
    tag->setText(TQValueText::textOrEmpty(dic["flag"]));
    const ui::Color badge = XTExtention::colorWithHexString(TQValueText::textOrEmpty(dic["flag_color"]));
    tag->setBackgroundColor(badge);
    // The server picks the badge's colour: the text is white or black, whichever reads on it.
    const cg::Color& c = badge;
    // Linearises an sRGB channel for relative luminance. Pure red gives l = 0.2126: white
    // contrasts 1.05 / 0.2626 = 4.0, black 0.2626 / 0.05 = 5.25, so the text is black. Pure blue
    // (0.0722) gives 8.6 against 2.4, so white.
    auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    const double l = 0.2126 * lin(c.red) + 0.7152 * lin(c.green) + 0.0722 * lin(c.blue);
    tag->setTextColor(1.05 / (l + 0.05) >= (l + 0.05) / 0.05 ? ui::Color::whiteColor() : ui::Color::blackColor());
  }
  if (auto name = nameL.lock()) name->setText(TQValueText::textOrEmpty(dic["post_title"]));
  if (auto time = timeL.lock())
    time->setText("发布时间：" + TQValueText::textOrEmpty(dic["post_date"]));
  if (auto pic = picView.lock())
    TQExtension::setGameIconWithUrlStr(pic, TQValueText::textOrEmpty(dic["pic1"]), "");
}

void TQActivityCell::layoutSubviews() {
  ui::TableViewCell::layoutSubviews();
  // Comes after the base layout and is applied again on each pass.
  if (auto bg = bgView.lock()) Extension::setShadowWithRadius(*bg, 10);
}
