#include "platformsdk/usercenter/TQActivityVC.h"

#include "platformsdk/core/ShareVale.h"
#include "platformsdk/usercenter/TQActivityCell.h"

namespace {
ns::Value text(const std::optional<std::string>& value) {
  return value ? ns::Value(*value) : ns::Value();
}
}  // namespace

std::vector<std::pair<std::string, ns::Value>> TQActivityVC::parameters() const {
  auto share = ShareVale::sharedInstance();
  return {{"username", share->userName()},
          {"gid", text(share->gameID())},
          {"cpsId", text(share->chanelid())},
          {"appid", text(share->appID())},
          {"type", ns::Value("ios")}};
}

void TQActivityVC::fillCell(ui::TableViewCell& cell, const ns::Value& dic) {
  if (auto* row = dynamic_cast<TQActivityCell*>(&cell)) row->setDic(dic);
}
