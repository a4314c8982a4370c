#include "platformsdk/usercenter/TQActivityVC.h"

#include "platformsdk/core/ShareVale.h"
#include "platformsdk/core/TQReplyText.h"
#include "platformsdk/usercenter/TQActivityCell.h"

ns::Dictionary TQActivityVC::listParameters() const {
  auto share = ShareVale::sharedInstance();
  return {{"username", share->userName()},
          {"gid", TQReplyText::value(share->gameID())},
          {"cpsId", TQReplyText::value(share->chanelid())},
          {"appid", TQReplyText::value(share->appID())},
          {"type", ns::Value("ios")}};
}

void TQActivityVC::fillCell(ui::TableViewCell& cell, const ns::Value& dic) {
  if (auto* row = dynamic_cast<TQActivityCell*>(&cell)) row->setDic(dic);
}
