/*
 * Builds and fills a row of the server-opening list. The nib factory lays out a dot, the server
 * name, the time and a status badge, and gives the cell weak outlets to them. awakeFromNib tints
 * the dot once, and setDic then rewrites the three labels for each server shown, which is what
 * makes the row reusable.
 */
#include "platformsdk/usercenter/TQServerCell.h"

#include <mutex>

#include "platform/uikit/Nib.h"
#include "platformsdk/core/TQValueText.h"
#include "platformsdk/uikit/UIColor+XTExtention.h"
#include "platformsdk/uikit/UIImage+TQColor.h"

void TQServerCell::registerNib() {
  static std::once_flag once;
  std::call_once(once, [] {
    ui::Nib::registerNib("TQServerCell", [](const std::shared_ptr<ns::Object>&) {
      auto cell = std::make_shared<TQServerCell>();
      // The frames below are worked out for this width: the name ends at 180, the time spans 184
      // to 270, the badge 275 to 331. In a row 32 wider the name grows from 152 to 184, while time
      // and badge move right by 32.
      cell->setFrame({0, 0, 343, 44});
      auto content = cell->contentView();
      auto point = std::make_shared<ui::ImageView>(cg::Rect{12, 18, 8, 8});
      point->setImage(TQColor::sdkImageNamed("tq_tab_point.png"));
      // The name takes what the time and the badge, kept to the trailing edge, leave.
      auto server = std::make_shared<ui::Label>(cg::Rect{28, 0, 152, 44});
      server->setFont(ui::Font::systemFontOfSize(15));
      server->setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
      server->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
      auto time = std::make_shared<ui::Label>(cg::Rect{184, 0, 86, 44});
      time->setFont(ui::Font::systemFontOfSize(13));
      time->setTextColor(ui::Color::darkGrayColor());
      time->setTextAlignment(ui::TextAlignment::Right);
      time->setAutoresizingMask(ui::ViewAutoresizingFlexibleLeftMargin);
      auto status = std::make_shared<ui::Label>(cg::Rect{275, 11, 56, 22});
      status->setTextAlignment(ui::TextAlignment::Center);
      status->setFont(ui::Font::systemFontOfSize(12));
      // Half the badge's height of 22, giving round ends; clipping is needed for the background to
      // follow the corners.
      status->layer()->cornerRadius = 11;
      status->setClipsToBounds(true);
      status->setAutoresizingMask(ui::ViewAutoresizingFlexibleLeftMargin);
      for (const auto& v : std::vector<ui::View::Ptr>{point, server, time, status})
        content->addSubview(v);
      cell->pointIcon = point;
      cell->serverL = server;
      cell->timeL = time;
      cell->statusL = status;
      return std::vector<std::shared_ptr<ns::Object>>{cell};
    });
  });
}

void TQServerCell::awakeFromNib() {
  auto point = pointIcon.lock();
  if (!point) return;
  // A template image is drawn from its alpha in the tint colour. Left in its usual mode, the
  // picture would keep its own colours and ignore the tint set below.
  if (auto image = point->image())
    point->setImage(image->imageWithRenderingMode(ui::ImageRenderingMode::AlwaysTemplate));
  point->setTintColor(XTExtention::colorWithHexString("#6137E7"));
}

// Each label is set on each call, with empty text for absent values, so nothing of the row's
// former server remains.
void TQServerCell::setDic(const ns::Value& dic) {
  dic_ = dic;
  if (auto server = serverL.lock()) server->setText(TQValueText::textOrEmpty(dic["servername"]));
  // Day and hour are joined by one space: "5" and "10:00" give "5 10:00". With both missing the
  // label holds just that space.
  if (auto time = timeL.lock())
    time->setText(TQValueText::textOrEmpty(dic["day"]) + " " +
                  TQValueText::textOrEmpty(dic["hour"]));
  if (auto status = statusL.lock()) {
    // Text, background and text colour all follow this one flag and have to change together to
    // stay readable.
    const bool open = dic["status"].boolValue();
    status->setText(open ? "已开服" : "未开服");
    status->setBackgroundColor(open ? ui::Color::lightGrayColor()
                                    : XTExtention::colorWithHexString("#6137E7"));
    status->setTextColor(open ? XTExtention::colorWithHexString("#333333") : ui::Color::whiteColor());
  }
}
