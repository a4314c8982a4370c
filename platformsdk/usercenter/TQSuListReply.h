// How the user centre's lists read an answer whose types it cannot trust: a list that is not an
// array counts as empty, an element that is not a dictionary is skipped, and a page number that
// is absent (or null, or a container) leaves the page the screen asked for. Never throws.
#pragma once

#include <string_view>
#include <vector>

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

// The integer value of a page field; `asked` when the reply carries none.
inline int page(const ns::Value& value, int asked) {
  return TQValueText::scalar(value) ? value.intValue() : asked;
}

}  // namespace TQSuListReply
