#include "platformsdk/core/TQBaseResponse.h"

std::shared_ptr<TQBaseResponse> TQBaseResponse::responseWithDic(const ns::Value&) {
  return std::make_shared<TQBaseResponse>();
}
