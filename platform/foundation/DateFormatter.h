// Text of an instant by a date pattern ("yyyy-MM-dd HH:mm:ss", "yyyyMMdHHmmss", "MM-dd",
// "HH:mm", "yyyy-MM-dd HH:mm:ss:SSS"...), in a time zone (the default one unless set) and a
// locale (the fixed "en_US_POSIX" unless set, so digits and markers do not depend on the host).
// Pattern letters follow the Unicode date-pattern rules the platform uses: y M d H h m s S a E
// and the rest; text in single quotes is literal. Safe to share between threads.
// Not a calendar (Calendar.h); parsing text into dates is not offered.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Date.h"
#include "platform/foundation/TimeZone.h"

namespace ns {

class DateFormatter {
 public:
  DateFormatter();
  explicit DateFormatter(std::string_view pattern);
  ~DateFormatter();
  DateFormatter(const DateFormatter&) = delete;
  DateFormatter& operator=(const DateFormatter&) = delete;

  void setDateFormat(std::string_view pattern);
  std::string dateFormat() const;
  // Nullopt follows the process-wide default zone at each use.
  void setTimeZone(std::optional<TimeZone> zone);
  void setLocale(std::string_view localeId);

  // A letter without a meaning gives nothing. Empty only when locale data cannot be loaded.
  std::string stringFromDate(Date date) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ns
