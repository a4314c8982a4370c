/*
 * Keeps the key present for a nil value, which becomes empty text.
 */
#include "platformsdk/core/NSMutableDictionary+HTTP.h"

namespace HTTP {

void setObject(ns::Dictionary& dictionary, const ns::Value& value, const std::string& field) {
  dictionary.setObject(field, value.isNil() ? ns::Value("") : value);
}

}  // namespace HTTP
