#include "platformsdk/usercenter/TQStrategyCell.h"

#include <mutex>

#include "platform/uikit/Nib.h"
#include "platformsdk/core/TQValueText.h"
#include "platformsdk/uikit/UIImageView+TQExtension.h"
#include "platformsdk/uikit/UIView+Extension.h"

void TQStrategyCell::registerNib() {
  static std::once_flag once;
  std::call_once(once, [] {
    ui::Nib::registerNib("TQStrategyCell", [](const std::shared_ptr<ns::Object>&) {
      auto cell = std::make_shared<TQStrategyCell>();
      cell->setFrame({0, 0, 343, 243});
      auto bg = std::make_shared<ui::View>(cg::Rect{16, 8, 311, 227});
      bg->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
      bg->setBackgroundColor(ui::Color::whiteColor());
      cell->contentView()->addSubview(bg);
      auto pic = std::make_shared<ui::ImageView>(cg::Rect{0, 0, 311, 160});
      auto name = std::make_shared<ui::Label>(cg::Rect{12, 168, 287, 22});
      name->setFont(ui::Font::systemFontOfSize(15, ui::FontWeight::Medium));
      name->setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
      auto time = std::make_shared<ui::Label>(cg::Rect{12, 196, 287, 18});
      time->setFont(ui::Font::systemFontOfSize(12));
      for (const auto& v : std::vector<ui::View::Ptr>{pic, name, time}) {
        v->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
        bg->addSubview(v);
      }
      cell->bgView = bg;
      cell->picView = pic;
      cell->nameL = name;
      cell->timeL = time;
      return std::vector<std::shared_ptr<ns::Object>>{cell};
    });
  });
}

void TQStrategyCell::setDic(const ns::Value& dic) {
  dic_ = dic;
  if (auto name = nameL.lock()) name->setText(TQValueText::textOrEmpty(dic["post_title"]));
  if (auto time = timeL.lock())
    time->setText("发布时间：" + TQValueText::textOrEmpty(dic["post_date"]));
  if (auto pic = picView.lock())
    TQExtension::setGameIconWithUrlStr(pic, TQValueText::textOrEmpty(dic["pic1"]), "");
}

void TQStrategyCell::layoutSubviews() {
  ui::TableViewCell::layoutSubviews();
  if (auto bg = bgView.lock()) Extension::setShadowWithRadius(*bg, 10);
}
