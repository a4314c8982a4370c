#include "platformsdk/core/GetNotice.h"

#include "platform/foundation/Describe.h"

std::shared_ptr<GetNotice> GetNotice::responseWithDic(const ns::Value& dic) {
  auto response = std::make_shared<GetNotice>();
  response->code = dic["code"];
  response->mesage = dic["msg"];
  // A "data" that is not an object reads every field as nil.
  const ns::Value& d = dic["data"];
  response->content = d["content"];
  response->status = ns::describe(d["status"]);
  response->noticeId = d["id"];
  return response;
}
