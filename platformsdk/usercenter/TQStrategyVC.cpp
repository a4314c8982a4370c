#include "platformsdk/usercenter/TQStrategyVC.h"

#include "platformsdk/core/ShareVale.h"
#include "platformsdk/core/TQReplyText.h"
#include "platformsdk/usercenter/TQStrategyCell.h"

ns::Dictionary TQStrategyVC::listParameters() const {
  auto share = ShareVale::sharedInstance();
  return {{"username", share->userName()},
          {"gid", TQReplyText::value(share->gameID())},
          {"cpsId", TQReplyText::value(share->chanelid())},
          {"type", ns::Value("ios")},
          {"appid", TQReplyText::value(share->appID())}};
}

void TQStrategyVC::fillCell(ui::TableViewCell& cell, const ns::Value& dic) {
  if (auto* row = dynamic_cast<TQStrategyCell*>(&cell)) row->setDic(dic);
}
