/*
 * Builds the texts that errors show and picks their language. The main bundle's development region
 * is looked up on each call, so nothing is cached here. A description stored in the user info wins
 * over the generated sentence, and the longer debugging description embeds whichever of the two
 * was chosen.
 */
#include "platform/foundation/Error.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Describe.h"

namespace ns {

namespace {

// Whether a development region names Simplified (or unmarked) Chinese.
bool isChineseRegion(const std::string& region) {
  // Subtags in lower case, "_" read as "-": the language first, then a script or a region.
  std::vector<std::string> parts(1);
  for (char c : region) {
    if (c == '-' || c == '_')
      parts.emplace_back();
    else
      parts.back() += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  // "zh_Hant_TW" splits into zh, hant and tw and is refused; "zh-CN" gives zh and cn and is
  // accepted. An empty region leaves one empty part, which fails here.
  if (parts.front() != "zh") return false;
  return std::none_of(parts.begin() + 1, parts.end(), [](const std::string& part) {
    return part == "hant" || part == "tw" || part == "hk" || part == "mo";
  });
}

}  // namespace

SystemLanguage systemLanguage() {
  // With no main bundle the answer is English.
  auto main = Bundle::mainBundle();
  return main && isChineseRegion(main->developmentRegion()) ? SystemLanguage::Chinese
                                                            : SystemLanguage::English;
}

const char* systemText(const char* english, const char* chinese) {
  return systemLanguage() == SystemLanguage::Chinese ? chinese : english;
}

Error::Error(std::string domain, long code, Dictionary userInfo)
    : domain_(std::move(domain)), code_(code), userInfo_(std::move(userInfo)) {}

std::shared_ptr<Error> Error::errorWithDomain(std::string domain, long code, Dictionary userInfo) {
  return std::make_shared<Error>(std::move(domain), code, std::move(userInfo));
}

std::string Error::localizedDescription() const {
  // A stored text is returned as it is, whatever the system language. Otherwise domain "D" with
  // code 4 ends in "(D error 4.)" in English.
  if (const std::string* text = userInfo_[LocalizedDescriptionKey].asString()) return *text;
  if (systemLanguage() == SystemLanguage::Chinese)
    return "未能完成该操作。（\u201c" + domain_ + "\u201d错误" + std::to_string(code_) + "。）";
  return "The operation couldn\u2019t be completed. (" + domain_ + " error " +
         std::to_string(code_) + ".)";
}

std::string Error::localizedFailureReason() const {
  const std::string* text = userInfo_[LocalizedFailureReasonErrorKey].asString();
  return text ? *text : std::string();
}

std::shared_ptr<Error> Error::underlyingError() const {
  return userInfo_[UnderlyingErrorKey].asObject<Error>();
}

std::string Error::description() const {
  std::string text = "Error Domain=" + domain_ + " Code=" + std::to_string(code_) + " \"" +
                     localizedDescription() + "\"";
  // With no user info the whole UserInfo part is left out, braces included. Otherwise the entries
  // appear in the dictionary's own iteration order.
  if (!userInfo_.empty()) {
    text += " UserInfo={";
    bool first = true;
    for (const auto& [key, value] : userInfo_) {
      if (!first) text += ", ";
      first = false;
      text += key + "=" + describe(value);
    }
    text += "}";
  }
  return text;
}

bool Error::operator==(const Error& other) const {
  return domain_ == other.domain_ && code_ == other.code_ && userInfo_ == other.userInfo_;
}

}  // namespace ns
