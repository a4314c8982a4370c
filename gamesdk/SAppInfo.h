// The app description handed over at start-up (name, short name, orientation, text language,
// market). Immutable once built, so any thread may read it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "gamesdk/SEntityBase.h"

class SAppInfo : public SEntityBase {
 public:
  SAppInfo() = default;
  explicit SAppInfo(ns::Value params);
  std::string className() const override { return "SAppInfo"; }

  const std::optional<std::string>& name() const { return name_; }
  const std::optional<std::string>& shortName() const { return shortName_; }
  // 0: a landscape game; any other value of "direction" reads as 1.
  std::uint64_t direction() const { return direction_; }
  // -1 when absent: the main resources' own language; 0 to 4 select a language folder.
  std::int64_t language() const { return language_; }
  // Selects the game SDK server; 0 when absent.
  std::uint64_t marketingArea() const { return marketingArea_; }

  std::shared_ptr<SEntityBase> copy() const override;

 private:
  std::optional<std::string> name_;
  std::optional<std::string> shortName_;
  std::uint64_t direction_ = 0;
  std::int64_t language_ = -1;
  std::uint64_t marketingArea_ = 0;
};

using SAppInfoPtr = std::shared_ptr<SAppInfo>;
