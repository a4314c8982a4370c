/*
 * Copies a registration reply; the message sits under "d", since "b" and "c" carry the name and
 * password.
 */
#include "platformsdk/core/RegisterResult.h"

std::shared_ptr<RegisterResult> RegisterResult::responseWithDic(const ns::Value& dic) {
  auto response = std::make_shared<RegisterResult>();
  response->code = dic["z"];
  response->userName = dic["b"];
  response->userPwd = dic["c"];
  response->mesage = dic["d"];
  return response;
}
