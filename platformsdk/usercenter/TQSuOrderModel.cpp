#include "platformsdk/usercenter/TQSuOrderModel.h"

#include "platformsdk/core/TQValueText.h"

std::shared_ptr<TQSuOrderModel> TQSuOrderModel::modelWithDictionary(const ns::Value& item) {
  if (!item.isDictionary()) return nullptr;
  using TQValueText::scalar;
  auto m = std::make_shared<TQSuOrderModel>();
  m->gid = scalar(item["id"]);
  m->pic1 = scalar(item["pic1"]);
  m->gamename = scalar(item["gamename"]);
  m->welfare = scalar(item["welfare"]);
  m->gamesize = scalar(item["gamesize"]);
  m->downloadnum = scalar(item["downloadnum"]);
  m->box_discount = scalar(item["box_discount"]);
  m->booking = scalar(item["booking"]);
  if (const ns::Array* tags = item["fuli"].asArray())
    for (const auto& tag : *tags)
      if (auto t = TQValueText::text(tag)) m->fuli.push_back(*t);
  return m;
}
