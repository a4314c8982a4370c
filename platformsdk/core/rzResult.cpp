/*
 * Builds the reply object from its dictionary; only "frz" is converted, to a bool, while the other
 * values are assigned as found.
 */
#include "platformsdk/core/rzResult.h"

std::shared_ptr<rzResult> rzResult::responseWithDic(const ns::Value& dic) {
  auto response = std::make_shared<rzResult>();
  response->code = dic["z"];
  response->mesage = dic["b"];
  response->isMustRZ = dic["frz"].boolValue();
  response->rzStatus = dic["nrz"];
  response->lmitTime = dic["lmit"];
  return response;
}
