/*
 * Converts between an instant and local Gregorian fields in one time zone. Both directions pass
 * through a count of days since 1970-01-01: components() adds the zone's offset and splits the
 * seconds into a day and a time of day, while dateFromComponents() builds the local seconds and
 * takes the offset off again.
 */
#include "platform/foundation/Calendar.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ns {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's algorithms).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day last. 1970-01-01 thus belongs to year
  // 1969: era 4, day 135080 of the era, and 584388 + 135080 - 719468 = 0.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Taking out the leap days first lets a plain division by 365 give the year of the era, 0 to
  // 399.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  // C++ division rounds towards zero. With -1 and 86400 this gives -1 instead of 0, so the second
  // before 1970 falls on the previous day.
  std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Keeps conversions to integers defined for absurd or non-finite dates (about +-30 million years).
constexpr double kLimit = 1e15;

}  // namespace

Calendar Calendar::currentCalendar() { return Calendar(TimeZone::defaultTimeZone()); }

DateComponents Calendar::components(Date date) const {
  double seconds = date.timeIntervalSince1970();
  // A non-finite date is treated as 1970-01-01 00:00 UTC.
  if (!std::isfinite(seconds)) seconds = 0;
  seconds = std::clamp(seconds, -kLimit, kLimit);
  double whole = std::floor(seconds);
  // Rounding down keeps the fraction from going negative: -0.25 becomes second -1 and 750,000,000
  // ns.
  auto nanos = static_cast<int>((seconds - whole) * 1e9);
  auto local = static_cast<std::int64_t>(whole) + zone_.secondsFromGMT(Date(whole));
  std::int64_t days = floorDiv(local, 86400);
  std::int64_t rest = local - days * 86400;

  DateComponents c;
  std::int64_t year;
  unsigned month, day;
  civilFromDays(days, year, month, day);
  c.year = static_cast<int>(year);
  c.month = static_cast<int>(month);
  c.day = static_cast<int>(day);
  c.hour = static_cast<int>(rest / 3600);
  c.minute = static_cast<int>(rest / 60 % 60);
  c.second = static_cast<int>(rest % 60);
  // For a tiny negative time such as -1e-20 the fraction rounds to a full second, which this cap
  // holds below 1e9.
  c.nanosecond = std::min(nanos, 999'999'999);
  std::int64_t sinceSunday = days + 4 - floorDiv(days + 4, 7) * 7;  // 1970-01-01 was a Thursday
  c.weekday = static_cast<int>(sinceSunday) + 1;
  return c;
}

Date Calendar::dateFromComponents(const DateComponents& c) const {
  // Month 0 has index -1, which gives December of the year before.
  std::int64_t monthIndex = static_cast<std::int64_t>(c.month) - 1;
  std::int64_t year = c.year + floorDiv(monthIndex, 12);
  auto month = static_cast<unsigned>(monthIndex - floorDiv(monthIndex, 12) * 12 + 1);
  // The day is simply added to the first of the month, so day 0 is the last day of the previous
  // month.
  std::int64_t days = daysFromCivil(year, month, 1) + static_cast<std::int64_t>(c.day) - 1;
  std::int64_t local = days * 86400 + static_cast<std::int64_t>(c.hour) * 3600 +
                       static_cast<std::int64_t>(c.minute) * 60 + c.second;
  // The offset depends on the instant we are looking for: guess, then correct once.
  auto guess = static_cast<double>(local - zone_.secondsFromGMT(Date(static_cast<double>(local))));
  // Suppose the offset goes from +1 to +2 hours at 01:00 UTC. Local 01:30 is first looked up as
  // 01:30 UTC and gets +2, a guess of 23:30; the offset there is +1, which gives the right 00:30
  // UTC.
  double utc = static_cast<double>(local - zone_.secondsFromGMT(Date(guess)));
  return Date(utc + c.nanosecond / 1e9);
}

}  // namespace ns
