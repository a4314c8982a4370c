/*
 * Decodes a property's type code into flags and a class, once per distinct code, and shares the
 * result for the rest of the process.
 */
#include "modelmap/TQPropertyType.h"

#include <map>
#include <memory>
#include <mutex>

#include "modelmap/TQFoundation.h"

using modelmap::ClassInfo;

const TQPropertyType& TQPropertyType::cachedTypeWithCode(std::string_view code) {
  static std::mutex mutex;
  static auto* types = new std::map<std::string, std::unique_ptr<TQPropertyType>, std::less<>>;
  // Held until the new type is decoded and stored, so no thread sees a half-filled one. setCode
  // must therefore not call back into this function.
  std::lock_guard lock(mutex);
  auto it = types->find(code);
  if (it != types->end()) return *it->second;
  std::unique_ptr<TQPropertyType> type(new TQPropertyType);
  type->setCode(code);
  return *types->emplace(std::string(code), std::move(type)).first->second;
}

void TQPropertyType::setCode(std::string_view code) {
  code_ = std::string(code);
  if (code == "@") {
    idType_ = true;
  } else if (code.empty()) {
    KVCDisabled_ = true;
  } else if (code.size() > 3 && code.starts_with("@\"")) {
    // Strips the leading @" and the closing quote: @"NSString" has 11 characters, so 8 are kept
    // from position 2.
    code_ = std::string(code.substr(2, code.size() - 3));
    typeClass_ = ClassInfo::named(code_);
    fromFoundation_ = TQFoundation::isClassFromFoundation(typeClass_);
    numberType_ = typeClass_ && typeClass_->isSubclassOfClass(ClassInfo::NSNumber());
  } else if (code == ":" || code == "^{objc_ivar=}" || code == "^{objc_method=}") {
    KVCDisabled_ = true;
  }
  // Scalar codes, judged case-blind so that unsigned forms count as their signed ones.
  if (code_.size() == 1) {
    char c = code_[0];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // "Q" is folded to "q" and counts as a number; "B" and "c" count as both number and bool.
    if (std::string_view("iscbfdlq").find(c) != std::string_view::npos) numberType_ = true;
    if (c == 'c' || c == 'b') boolType_ = true;
  }
}
