/*
 * Makes each error through one helper, so that a code and its fallback text stand together in a
 * single call.
 */
#include "gamesdk/SErrorPlatform.h"

namespace {
SErrorPtr make(long long code, std::optional<std::string> message, const char* fallback) {
  // Only a missing message brings in the fallback; an empty text counts as given and is kept, so
  // getInitFailure("") has code 30 and an empty message.
  return SError::errorWithCode(code, message ? std::move(message) : std::string(fallback));
}
}  // namespace

SErrorPtr SErrorPlatform::getInitFailure(std::optional<std::string> message) {
  return make(30, std::move(message), "初始化失败");
}
SErrorPtr SErrorPlatform::getLoginFailure() { return make(11, std::nullopt, "登录失败"); }
SErrorPtr SErrorPlatform::getLoginCancel() { return make(12, std::nullopt, "登录取消"); }
SErrorPtr SErrorPlatform::getAccountSwitchFailure() {
  return make(13, std::nullopt, "账号切换失败");
}
SErrorPtr SErrorPlatform::getAccountSwitchCancel() {
  return make(14, std::nullopt, "账号切换取消");
}
SErrorPtr SErrorPlatform::getPayFailure() { return make(21, std::nullopt, "支付失败"); }
SErrorPtr SErrorPlatform::getPayCancel() { return make(22, std::nullopt, "支付取消"); }
SErrorPtr SErrorPlatform::getPayError(std::optional<std::string> message) {
  // Shares code 21 with getPayFailure, so only the message can tell the two apart.
  return make(21, std::move(message), "支付失败");
}
SErrorPtr SErrorPlatform::getCustomError(std::optional<std::string> message) {
  return make(-1, std::move(message), "其他错误");
}
