// The Gregorian calendar in a time zone: the local year, month, day and time of an instant,
// and the instant of local components. Not for formatting (DateFormatter.h).
#pragma once

#include <optional>

#include "platform/foundation/Date.h"
#include "platform/foundation/TimeZone.h"

namespace ns {

struct DateComponents {
  int year = 1970;
  int month = 1;  // 1-12
  int day = 1;    // 1-31
  int hour = 0;   // 0-23
  int minute = 0;
  int second = 0;
  int nanosecond = 0;
  int weekday = 0;  // 1 = Sunday ... 7 = Saturday; ignored when building a date

  bool operator==(const DateComponents&) const = default;
};

class Calendar {
 public:
  // The Gregorian calendar in the default time zone as it is now.
  static Calendar currentCalendar();
  explicit Calendar(TimeZone zone) : zone_(std::move(zone)) {}

  const TimeZone& timeZone() const { return zone_; }
  DateComponents components(Date date) const;
  // Out-of-range fields carry over (month 13 is January of the next year). A local time that
  // a clock change skips is read with the offset in force before the change.
  Date dateFromComponents(const DateComponents& components) const;

 private:
  TimeZone zone_;
};

}  // namespace ns
