// A point in time as seconds since 1970 (UTC), the value a dynamic value holds for a date.
// Only the instant and its comparisons live here; calendars, clocks and text forms are elsewhere.
#pragma once

#include <compare>

namespace ns {

class Date {
 public:
  constexpr Date() = default;
  constexpr explicit Date(double secondsSince1970) : seconds_(secondsSince1970) {}

  static constexpr Date dateWithTimeIntervalSince1970(double seconds) { return Date(seconds); }

  constexpr double timeIntervalSince1970() const { return seconds_; }
  constexpr double timeIntervalSinceDate(Date other) const { return seconds_ - other.seconds_; }
  constexpr Date dateByAddingTimeInterval(double seconds) const { return Date(seconds_ + seconds); }

  constexpr bool operator==(const Date&) const = default;
  constexpr std::partial_ordering operator<=>(const Date&) const = default;

 private:
  double seconds_ = 0;
};

}  // namespace ns
