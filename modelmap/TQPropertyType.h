// The decoded type of a declared property: from the platform's type code, whether it is an
// untyped object, a number, a truth value, an object of a named class, or never to be read or
// written by name. One shared instance per distinct code, for the life of the process.
#pragma once

#include <string>
#include <string_view>

#include "modelmap/ClassInfo.h"

class TQPropertyType {
 public:
  // The shared instance for the code, decoded on first request.
  static const TQPropertyType& cachedTypeWithCode(std::string_view code);

  // The code; for an object type naming a class, the class name alone.
  const std::string& code() const { return code_; }
  bool idType() const { return idType_; }
  bool numberType() const { return numberType_; }
  bool boolType() const { return boolType_; }
  // The class named by an object type code; nullptr when no class has that name.
  const modelmap::ClassInfo* typeClass() const { return typeClass_; }
  bool fromFoundation() const { return fromFoundation_; }
  bool KVCDisabled() const { return KVCDisabled_; }

  TQPropertyType(const TQPropertyType&) = delete;
  TQPropertyType& operator=(const TQPropertyType&) = delete;

 private:
  TQPropertyType() = default;
  void setCode(std::string_view code);

  std::string code_;
  bool idType_ = false;
  bool numberType_ = false;
  bool boolType_ = false;
  const modelmap::ClassInfo* typeClass_ = nullptr;
  bool fromFoundation_ = false;
  bool KVCDisabled_ = false;
};
