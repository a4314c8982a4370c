// An application update offered by the game SDK server with a login answer: version, notes, the
// address to open and whether the update is forced. A plain value; nothing here opens anything.
#pragma once

#include <optional>
#include <string>

#include "gamesdk/SEntityBase.h"

class SAppUpdateInfo : public SEntityBase {
 public:
  SAppUpdateInfo() = default;
  std::string className() const override { return "SAppUpdateInfo"; }

  std::optional<std::string> versionCode;
  std::optional<std::string> versionName;
  std::optional<std::string> content;
  std::optional<std::string> url;
  bool isForce = false;

  // "versionCode", "versionName", "content", "url" (nil ones left out) and "isForce" as "1"/"0".
  ns::Value getPropertys() const override;
  std::shared_ptr<SEntityBase> copy() const override;
};

using SAppUpdateInfoPtr = std::shared_ptr<SAppUpdateInfo>;
