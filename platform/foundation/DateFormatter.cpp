/*
 * Turns dates into text with an ICU formatter that is built on demand and kept until the pattern
 * or locale changes. Setters and formatting share one mutex, which also covers the ICU object,
 * because each call sets its time zone before formatting. A failed build is remembered, so later
 * calls return empty text at once until a new pattern or locale clears it.
 */
#include "platform/foundation/DateFormatter.h"

#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <mutex>

namespace ns {

struct DateFormatter::Impl {
  mutable std::mutex mutex;
  std::string pattern;
  std::string locale = "en_US_POSIX";
  std::optional<TimeZone> zone;
  // Built on first use after a change: building parses locale data, formatting is cheap.
  mutable std::unique_ptr<::icu::SimpleDateFormat> format;
  mutable bool invalid = false;

  void reset() {
    format.reset();
    invalid = false;
  }
};

DateFormatter::DateFormatter() : impl_(std::make_unique<Impl>()) {}

DateFormatter::DateFormatter(std::string_view pattern) : DateFormatter() { setDateFormat(pattern); }

DateFormatter::~DateFormatter() = default;

void DateFormatter::setDateFormat(std::string_view pattern) {
  std::lock_guard lock(impl_->mutex);
  impl_->pattern = std::string(pattern);
  impl_->reset();
}

std::string DateFormatter::dateFormat() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->pattern;
}

// No reset is needed, as stringFromDate applies the zone on each call.
void DateFormatter::setTimeZone(std::optional<TimeZone> zone) {
  std::lock_guard lock(impl_->mutex);
  impl_->zone = std::move(zone);
}

void DateFormatter::setLocale(std::string_view localeId) {
  std::lock_guard lock(impl_->mutex);
  impl_->locale = std::string(localeId);
  impl_->reset();
}

std::string DateFormatter::stringFromDate(Date date) const {
  std::lock_guard lock(impl_->mutex);
  if (impl_->invalid) return {};
  if (!impl_->format) {
    UErrorCode status = U_ZERO_ERROR;
    ::icu::Locale locale(impl_->locale.c_str());
    auto format = std::make_unique<::icu::SimpleDateFormat>(
        ::icu::UnicodeString::fromUTF8(impl_->pattern), locale, status);
    if (U_FAILURE(status)) {
      impl_->invalid = true;
      return {};
    }
    // The platform's formatters use the Gregorian calendar for these patterns in any locale.
    format->adoptCalendar(new ::icu::GregorianCalendar(locale, status));
    if (U_FAILURE(status)) {
      impl_->invalid = true;
      return {};
    }
    // Stored only after both ICU steps have succeeded, so a half-built formatter is never kept.
    impl_->format = std::move(format);
  }
  // Read on each call so that a change of the default zone takes effect without a rebuild.
  const TimeZone zone = impl_->zone ? *impl_->zone : TimeZone::defaultTimeZone();
  impl_->format->adoptTimeZone(
      ::icu::TimeZone::createTimeZone(::icu::UnicodeString::fromUTF8(zone.name())));
  ::icu::UnicodeString text;
  // ICU counts milliseconds since 1970, so 1.5 s is passed as 1500.
  impl_->format->format(date.timeIntervalSince1970() * 1000.0, text);
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace ns
