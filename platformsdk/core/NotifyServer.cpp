/*
 * Copies a WeChat order's reply into a new object, "c" being the page address here.
 */
#include "platformsdk/core/NotifyServer.h"

std::shared_ptr<NotifyServer> NotifyServer::responseWithDic(const ns::Value& dic) {
  auto response = std::make_shared<NotifyServer>();
  response->messge = dic["b"];
  response->code = dic["z"];
  response->url = dic["c"];
  return response;
}
