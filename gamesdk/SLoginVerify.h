// The game SDK server's answer to a login verification: the envelope plus the user it describes,
// the anti-addiction state, the platform's extra data and, with code 30002, the update offer.
// Immutable once read; not a session.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "gamesdk/SAppUpdateInfo.h"
#include "gamesdk/SHttpEntityBase.h"
#include "gamesdk/SUser.h"

class SLoginVerify : public SHttpEntityBase {
 public:
  // initWithResponse: the parsed answer (anything that is not a dictionary reads as no answer).
  explicit SLoginVerify(const ns::Value& response);
  std::string className() const override { return "SLoginVerify"; }

  const std::optional<std::string>& title() const { return title_; }
  std::uint64_t antiAddictionStatus() const { return antiAddictionStatus_; }
  // Only with code 0 or 30002 and a "data" dictionary.
  const SUserPtr& user() const { return user_; }
  const ns::Value& jsonSDK() const { return jsonSDK_; }
  // Only with code 30002 and a "data" dictionary.
  const SAppUpdateInfoPtr& appUpdateInfo() const { return appUpdateInfo_; }

  std::shared_ptr<SHttpEntityBase> copy() const override;

 private:
  std::optional<std::string> title_;
  std::uint64_t antiAddictionStatus_ = 0;
  SUserPtr user_;
  ns::Value jsonSDK_;
  SAppUpdateInfoPtr appUpdateInfo_;
};

using SLoginVerifyPtr = std::shared_ptr<SLoginVerify>;
