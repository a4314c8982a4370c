#include "platformsdk/usercenter/TQUserMsgModel.h"

#include "platformsdk/core/TQValueText.h"

std::shared_ptr<TQUserMsgModel> TQUserMsgModel::modelWithDictionary(const ns::Value& item) {
  if (!item.isDictionary()) return nullptr;
  using TQValueText::scalar;
  auto m = std::make_shared<TQUserMsgModel>();
  m->msgId = scalar(item["id"]);
  m->status = scalar(item["status"]);
  m->title = scalar(item["title"]);
  m->content = scalar(item["content"]);
  m->addtime = scalar(item["addtime"]);
  m->url = scalar(item["url"]);
  return m;
}
