// The logged-in user of the game SDK, filled field by field by the login flow; its dictionary
// form is the result of the login-success callback. Not a session store: nothing is persisted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "gamesdk/SEntityBase.h"

class SUser : public SEntityBase {
 public:
  SUser() = default;
  // initWithParams: only keeps `origin`; the fields are set one by one.
  explicit SUser(ns::Value params) : SEntityBase(std::move(params)) {}
  std::string className() const override { return "SUser"; }

  std::optional<std::string> userId;
  std::optional<std::string> platformUserId;
  std::optional<std::string> token;
  std::uint64_t platformId = 0;
  std::uint64_t appId = 0;
  // "custom" of the login answer as the server sent it, whatever its type.
  std::optional<ns::Value> extend;
  std::optional<std::string> acToken;

  // "userId", "platformUserId", "token", "platformId" and "appId" as decimal texts, "extend",
  // "acToken"; nil fields are left out.
  ns::Value getPropertys() const override;
};

using SUserPtr = std::shared_ptr<SUser>;
