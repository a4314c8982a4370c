/*
 * Turns reply dictionaries into sub-account models. Text fields go through TQValueText, so a
 * wrongly typed one becomes nil and the entry survives.
 */
#include "platformsdk/core/TQSubViewModel.h"

#include "platformsdk/core/TQValueText.h"

std::shared_ptr<TQSubViewModel> TQSubViewModel::modelWithDictionary(const ns::Value& dictionary) {
  if (!dictionary.isDictionary()) return nullptr;
  auto m = std::make_shared<TQSubViewModel>();
  const ns::Value& id = dictionary["id"];
  // The id keeps its own kind, unlike the text fields: 12 stays a number and "12" a string.
  // Anything else leaves it nil.
  if (id.isNumber() || id.isString()) m->xiaohao_id = id;
  m->nickname = TQValueText::textValue(dictionary["nickname"]);
  m->username = TQValueText::textValue(dictionary["username"]);
  m->sign = TQValueText::textValue(dictionary["sign"]);
  m->login_time = TQValueText::textValue(dictionary["login_time"]);
  m->lasttime = TQValueText::textValue(dictionary["lasttime"]);
  return m;
}

std::vector<std::shared_ptr<TQSubViewModel>> TQSubViewModel::modelsWithArray(
    const ns::Value& array) {
  std::vector<std::shared_ptr<TQSubViewModel>> models;
  // Entries that are not dictionaries are skipped, so indexes may differ from the array's.
  if (const ns::Array* items = array.asArray())
    for (const auto& item : *items)
      if (auto m = modelWithDictionary(item)) models.push_back(m);
  return models;
}
