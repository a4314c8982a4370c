/*
 * Fills a coin balance reply from the keys z, b and c, values unconverted.
 */
#include "platformsdk/core/GetMyPtbResult.h"

std::shared_ptr<GetMyPtbResult> GetMyPtbResult::responseWithDic(const ns::Value& dic) {
  auto response = std::make_shared<GetMyPtbResult>();
  response->code = dic["z"];
  response->ptb = dic["b"];
  response->mesage = dic["c"];
  return response;
}
