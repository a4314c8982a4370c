/*
 * Turns the server's array of sub-accounts into model objects, field by field, each starting
 * folded.
 */
#include "platformsdk/core/TQSuSubNameModel.h"

#include "platformsdk/core/TQValueText.h"

std::vector<std::shared_ptr<TQSuSubNameModel>> TQSuSubNameModel::modelsWithArray(
    const ns::Value& array) {
  std::vector<std::shared_ptr<TQSuSubNameModel>> models;
  const ns::Array* items = array.asArray();
  if (!items) return models;
  for (const auto& item : *items) {
    // Skipped entries leave no gap: a dictionary, a number and a dictionary give two models, so a
    // row index counts models, not server entries.
    if (!item.isDictionary()) continue;
    auto m = std::make_shared<TQSuSubNameModel>();
    m->rolename = TQValueText::textValue(item["rolename"]);
    m->zonename = TQValueText::textValue(item["zonename"]);
    m->rolelevel = TQValueText::textValue(item["rolelevel"]);
    m->lasttime = TQValueText::textValue(item["lasttime"]);
    m->nickname = TQValueText::textValue(item["nickname"]);
    m->username = TQValueText::textValue(item["username"]);
    models.push_back(m);
  }
  return models;
}
