/*
 * Turns text or bytes into MD5 hex and builds error objects, without keeping any state; empty
 * input is stopped before hashing, so the digest of nothing is not returned.
 */
#include "paylane/rpc/DTRpcUtils.h"

#include "platform/security/Digest.h"

std::optional<std::string> DTMD5Util::MD5StringFromString(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return cc::md5Hex(text);
}

std::optional<std::string> DTMD5Util::MD5StringFromData(const ns::Data& data) {
  if (data.empty()) return std::nullopt;
  return cc::md5Hex(data);
}

ns::ErrorPtr DTRpcUtils::errorWithCode(long code, const std::optional<std::string>& reason,
                                       const std::optional<std::string>& description) {
  // Starts empty, so a reader can tell an omitted reason or description from an empty one.
  ns::Dictionary info;
  if (reason) info.setObject(ns::LocalizedFailureReasonErrorKey, ns::Value(*reason));
  if (description) info.setObject(ns::LocalizedDescriptionKey, ns::Value(*description));
  return ns::Error::errorWithDomain(DTRpcErrorDomain, code, std::move(info));
}
