/*
 * Copies the short-keyed login reply into named fields without looking at the status, so the login
 * functions test "z" before they build one. Only "frz" is converted, to a bool.
 */
#include "platformsdk/core/LoginResult.h"

std::shared_ptr<LoginResult> LoginResult::responseWithDic(const ns::Value& dic) {
  auto response = std::make_shared<LoginResult>();
  response->code = dic["z"];
  response->userName = dic["b"];
  response->urserPwd = dic["c"];
  response->sign = dic["d"];
  response->sinceTime = dic["e"];
  response->mesage = dic["x"];
  response->sid = dic["sid"];
  response->rz = dic["rz"];
  response->isCancel = dic["ic"];
  response->isck = dic["isck"];
  response->isMustRZ = dic["frz"].boolValue();
  response->rzStatus = dic["nrz"];
  response->lmitTime = dic["lmit"];
  return response;
}
