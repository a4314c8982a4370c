/*
 * Applies one key-path step to a value, with the index text parsed once at construction.
 */
#include "modelmap/TQPropertyKey.h"

#include "platform/foundation/NumberText.h"
#include "platform/foundation/ProcessWide.h"

TQPropertyKey::TQPropertyKey(std::string name, std::int32_t type)
    : name_(std::move(name)), type_(type) {
  if (type_ == ArrayIndex) index_ = ns::text::integerValue(name_);
}

const ns::Value& TQPropertyKey::valueInObject(const ns::Value& object) const {
  // The function returns a reference, so a miss needs a nil that outlives the call.
  static const auto& nil = ns::processWide<ns::Value>();
  if (type_ == Dictionary && object.isDictionary())
    return object.asDictionary()->objectForKey(name_);
  if (type_ == ArrayIndex && object.isArray()) {
    const ns::Array& array = *object.asArray();
    // The sign is tested first because a negative index cast to unsigned would become huge.
    if (index_ >= 0 && static_cast<unsigned long long>(index_) < array.size()) return array[index_];
  }
  return nil;
}
