#include "platformsdk/core/PaylaneInfo.h"

std::shared_ptr<PaylaneInfo> PaylaneInfo::responseWithDic(const ns::Value& dic) {
  auto response = std::make_shared<PaylaneInfo>();
  response->signStr = dic["c"];
  return response;
}
