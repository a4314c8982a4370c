// Time zones by IANA name or fixed offset, and the process-wide default zone that stands for
// the device's own: it is fixed (UTC until set) and never read from the host, so that local
// times come out the same on every machine. Tests and the device profile set it.
// Not a calendar (Calendar.h) and not a formatter (DateFormatter.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Date.h"

namespace ns {

class TimeZone {
 public:
  // Nullopt for a name that is no known zone.
  static std::optional<TimeZone> timeZoneWithName(std::string_view name);
  // A zone without daylight saving time, named like "GMT+08:00".
  static TimeZone timeZoneForSecondsFromGMT(int seconds);
  static TimeZone utc();

  static TimeZone defaultTimeZone();
  static void setDefaultTimeZone(const TimeZone& zone);

  const std::string& name() const { return name_; }
  // Offset from UTC at `date`, daylight saving time included.
  int secondsFromGMT(Date date) const;
  // A stable text, for example "Asia/Shanghai (GMT+8) offset 28800".
  std::string description(Date date) const;

  bool operator==(const TimeZone&) const = default;

 private:
  explicit TimeZone(std::string name) : name_(std::move(name)) {}
  std::string name_;
};

}  // namespace ns
