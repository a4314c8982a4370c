#include "platformsdk/usercenter/TQStrategyVC.h"

#include "platformsdk/core/ShareVale.h"
#include "platformsdk/usercenter/TQStrategyCell.h"

namespace {
ns::Value text(const std::optional<std::string>& value) {
  return value ? ns::Value(*value) : ns::Value();
}
}  // namespace

std::vector<std::pair<std::string, ns::Value>> TQStrategyVC::parameters() const {
  auto share = ShareVale::sharedInstance();
  return {{"username", share->userName()},
          {"gid", text(share->gameID())},
          {"cpsId", text(share->chanelid())},
          {"type", ns::Value("ios")},
          {"appid", text(share->appID())}};
}

void TQStrategyVC::fillCell(ui::TableViewCell& cell, const ns::Value& dic) {
  if (auto* row = dynamic_cast<TQStrategyCell*>(&cell)) row->setDic(dic);
}
