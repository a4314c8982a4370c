#include "platformsdk/usercenter/TQPingModel.h"

#include "platform/uikit/Screen.h"
#include "platformsdk/core/TQValueText.h"
#include "platformsdk/uikit/NSString+URLEncode.h"

TQPingModel::TQPingModel(const ns::Value& d)
    : full_name(TQValueText::textOrEmpty(d["full_name"])),
      content(TQValueText::textOrEmpty(d["content"])),
      createtime(TQValueText::textOrEmpty(d["createtime"])),
      plpic(TQValueText::textOrEmpty(d["plpic"])),
      avatar(TQValueText::textOrEmpty(d["avatar"])),
      vippic(TQValueText::textOrEmpty(d["vippic"])),
      number_reply(TQValueText::scalar(d["number_reply"])),
      good(TQValueText::scalar(d["good"])),
      isgood(TQValueText::scalar(d["isgood"])),
      level(TQValueText::scalar(d["level"])),
      goldcoin(TQValueText::scalar(d["goldcoin"])),
      Id(TQValueText::scalar(d["id"])),
      paypic(d["paypic"].isDictionary() ? d["paypic"] : ns::Value()) {}

double TQPingModel::headH() {
  if (headH_ == 0) {
    const double width = ui::Screen::mainScreen()->bounds().size.width - 32;
    headH_ = URLEncode::getHeightWithText(content, width, 13) + 147.5;
  }
  return headH_;
}
