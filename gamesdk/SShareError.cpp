#include "gamesdk/SShareError.h"

SErrorPtr SShareError::getShareCancel() { return std::make_shared<SShareError>(10, "分享取消"); }

SErrorPtr SShareError::getShareFailure() { return getShareFailure(std::nullopt); }

SErrorPtr SShareError::getShareFailure(const std::optional<std::string>& message) {
  return std::make_shared<SShareError>(11, message ? *message : std::string("分享失败"));
}
