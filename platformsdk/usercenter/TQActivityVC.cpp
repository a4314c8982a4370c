/*
 * Supplies the activity list's request fields from the shared session values and passes each
 * record to its row.
 */
#include "platformsdk/usercenter/TQActivityVC.h"

#include "platformsdk/core/ShareVale.h"
#include "platformsdk/core/TQValueText.h"
#include "platformsdk/usercenter/TQActivityCell.h"

ns::Dictionary TQActivityVC::listParameters() const {
  auto share = ShareVale::sharedInstance();
  return {{"username", share->userName()},
          {"gid", TQValueText::value(share->gameID())},
          {"cpsId", TQValueText::value(share->chanelid())},
          {"appid", TQValueText::value(share->appID())},
          {"type", ns::Value("ios")}};
}

// The cell arrives as its base type; one of another class is left unfilled.
void TQActivityVC::fillCell(ui::TableViewCell& cell, const ns::Value& dic) {
  if (auto* row = dynamic_cast<TQActivityCell*>(&cell)) row->setDic(dic);
}
