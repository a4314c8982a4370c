// A row of the message centre: title, time, text and a dot while the message is unread.
// Cell nib "TQUserMsgCell".
#pragma once

#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TableView.h"
#include "platformsdk/usercenter/TQUserMsgModel.h"

class TQUserMsgCell : public ui::TableViewCell {
 public:
  TQUserMsgCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, "TQUserMsgCell") {}
  std::string className() const override { return "TQUserMsgCell"; }
  static void registerNib();

  std::shared_ptr<ui::ImageView> iconView;
  std::shared_ptr<ui::Label> nameL;
  std::shared_ptr<ui::Label> timeL;
  std::shared_ptr<ui::Label> showL;
  std::shared_ptr<ui::View> pointView;
  std::shared_ptr<TQUserMsgModel> model;

  void setModel(const std::shared_ptr<TQUserMsgModel>& m);
};
