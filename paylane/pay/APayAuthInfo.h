// The record of a legacy authorisation: the host app's id, the partner id and the redirect
// address, with the two texts the wallet portal and the web page take. Values go in as they are.
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Object.h"

class APayAuthInfo : public ns::Object {
 public:
  APayAuthInfo(std::optional<std::string> appID, std::optional<std::string> pid,
               std::optional<std::string> redirectUri)
      : appID(std::move(appID)), pid(std::move(pid)), redirectUri(std::move(redirectUri)) {}
  std::string className() const override { return "APayAuthInfo"; }

  // Portal form: "thirdpartyId=A&redirectUri=R&pid=P", each part only when its value is there.
  std::string description() const override;
  // Web form: "app_id=A&redirect_url=R&partner=P", the same way.
  std::string wapDescription() const;

  std::optional<std::string> appID;
  std::optional<std::string> pid;
  std::optional<std::string> redirectUri;
};
