#include "platformsdk/usercenter/TQStrategyVC.h"

#include "platformsdk/core/ShareVale.h"
#include "platformsdk/core/TQValueText.h"
#include "platformsdk/usercenter/TQStrategyCell.h"

ns::Dictionary TQStrategyVC::listParameters() const {
  auto share = ShareVale::sharedInstance();
  return {{"username", share->userName()},
          {"gid", TQValueText::value(share->gameID())},
          {"cpsId", TQValueText::value(share->chanelid())},
          {"type", ns::Value("ios")},
          {"appid", TQValueText::value(share->appID())}};
}

void TQStrategyVC::fillCell(ui::TableViewCell& cell, const ns::Value& dic) {
  if (auto* row = dynamic_cast<TQStrategyCell*>(&cell)) row->setDic(dic);
}
