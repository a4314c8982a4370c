// How the user centre's lists read an answer whose types it cannot trust: a list that is not an
// array counts as empty, an element that is not a dictionary is skipped, models are filled by the
// model mapping, and a page number that is absent (or null, or a container) leaves the page the
// screen asked for. Never throws.
#pragma once

#include <string_view>
#include <vector>

#include "modelmap/NSObject+TQKeyValue.h"
#include "platform/foundation/Value.h"
#include "platformsdk/core/TQValueText.h"

namespace TQSuListReply {

// The dictionaries of an array answered without envelope.
inline std::vector<ns::Value> bareRows(const ns::Value& reply) {
  std::vector<ns::Value> out;
  if (const ns::Array* items = reply.asArray()) {
    for (const auto& item : *items)
      if (item.isDictionary()) out.push_back(item);
  }
  return out;
}

// The dictionaries of the array under `key` of `reply`, in order.
inline std::vector<ns::Value> rows(const ns::Value& reply, std::string_view key = "lists") {
  return bareRows(reply[key]);
}

// One model of class M per dictionary of the list, in order, filled by the model mapping. The
// mapping alone would also read a text element holding JSON as an object; here only
// dictionaries count, as everywhere else.
template <class M>
std::vector<ns::Value> models(const ns::Value& list) {
  ns::Array dictionaries;
  for (auto& row : bareRows(list)) dictionaries.push_back(std::move(row));
  std::vector<ns::Value> out;
  ns::Value mapped = TQKeyValue::vz_objectArrayWithKeyValuesArray(
      M::classInfo(), ns::Value(std::move(dictionaries)));
  if (const ns::Array* objects = mapped.asArray())
    for (const auto& object : *objects)
      if (object.asObject<M>()) out.push_back(object);
  return out;
}

// The integer value of a page field; `asked` when the reply carries none.
inline int page(const ns::Value& value, int asked) {
  return TQValueText::scalar(value) ? value.intValue() : asked;
}

}  // namespace TQSuListReply
